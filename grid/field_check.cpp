/*
 * Finds the first value that is not finite in single precision, in the grid's fields, the kriged
 * standard errors or the station observations, or the first used station value beyond single
 * precision's range, and reports where it lies. Each grid field is scanned attribute after
 * attribute; each day is first tested as one block of floats with a branch-free bit test, and only
 * a day that test flags is walked point by point for its row and column. Observations are
 * converted to the requested unit system before they are tested, so a value that overflows only
 * after conversion is still found.
 */
#include "grid/field_check.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "common/station_values.h"

namespace obsgrid {

namespace {

// Whether any of the floats is infinite or not a number: all its exponent
// bits set. Integer compares over the whole block, without a branch for
// each, which the compiler turns into vector instructions.
bool anyNonFinite(std::span<const float> values) {
    // The flags are OR-ed together rather than returned early, which keeps the loop free of
    // branches; any nonzero result means at least one float had every exponent bit set.
    std::uint32_t found = 0;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        found |= static_cast<std::uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return found != 0;
}

// A two-stage scan: the cheap block test over the day's floats, then `isFinite` on each element.
// For wind an element is a pair of floats, which `finiteVector` tests together.
template <typename Value, typename IsFinite>
std::optional<FieldLocation> scan(std::string_view attribute, const DailyGrid<Value>& field,
                                  std::size_t dayCount, IsFinite isFinite) {
    for (std::size_t j = 0; j < dayCount; ++j) {
        // The point-by-point walk runs only for a day that the block test flags, so a clean day
        // costs one pass over its floats.
        if (!anyNonFinite(dayValues(field, j))) continue;
        for (std::size_t r = 0; r < gridRows; ++r)
            for (std::size_t c = 0; c < gridColumns; ++c)
                if (!isFinite(field[j][r][c])) return FieldLocation{attribute, j, r, c};
    }
    return std::nullopt;
}

bool finite(float v) { return std::isfinite(v); }

bool finiteVector(const std::array<float, 2>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]);
}

}  // namespace

std::optional<FieldLocation> findNonFiniteValue(const GridFields& fields, std::size_t dayCount,
                                                const VariableGrids* variables) {
    if (auto at = scan("WindVector", fields.wind, dayCount, finiteVector)) return at;
    if (auto at = scan("AirTemp", fields.airTemp, dayCount, finite)) return at;
    if (auto at = scan("SoilTemp", fields.soilTemp, dayCount, finite)) return at;
    if (auto at = scan("Humidity", fields.humidity, dayCount, finite)) return at;
    if (auto at = scan("Precipitation", fields.precip, dayCount, finite)) return at;
    // With no variable grids given, only the grid file's own attributes are checked.
    if (variables == nullptr) return std::nullopt;
    for (std::size_t v = 0; v < outputVariableCount; ++v)
        if (auto at = scan(outputVariables[v].name, variables->values[v], dayCount, finite))
            return at;
    return std::nullopt;
}

std::optional<FieldLocation> findNonFiniteStandardError(const GridStandardErrors& errors,
                                                        std::size_t dayCount) {
    for (std::size_t v = 0; v < outputVariableCount; ++v)
        if (auto at = scan(outputVariables[v].name, errors.values[v], dayCount, finite)) return at;
    return std::nullopt;
}

std::optional<ObservationLocation> findNonFiniteObservation(const ObservationSet& o,
                                                            std::size_t dayCount,
                                                            UnitSystem units) {
    // The value is tested as it would be stored, in single precision, so a double finite in its
    // own range but beyond the float's range counts as not finite.
    const auto finiteAsFloat = [](double v) { return std::isfinite(static_cast<float>(v)); };
    // The loop order of variable, then day, then station fixes which location is reported when
    // several fail.
    for (std::size_t v = 0; v < outputVariableCount; ++v)
        for (std::size_t j = 0; j < dayCount; ++j)
            for (std::size_t s = 0; s < stationCount; ++s) {
                const auto variable = static_cast<OutputVariable>(v);
                const StationObservation at = stationObservation(o, s, j, variable);
                // Invalid observations are skipped, whatever their value.
                if (at.valid && !finiteAsFloat(inSystem(units, variable, at.value)))
                    return ObservationLocation{outputVariables[v].name, s, j};
            }
    // Reported wind fields are checked only after every output variable, each converted by its own
    // rule.
    for (const ReportedWindField& f : reportedWindFields)
        for (std::size_t j = 0; j < dayCount; ++j)
            for (std::size_t s = 0; s < stationCount; ++s) {
                const StationObservation at = reportedWind(o, s, j, f);
                if (at.valid && !finiteAsFloat(reportedWindInSystem(units, f, at.value)))
                    return ObservationLocation{f.name, s, j};
            }
    return std::nullopt;
}

std::optional<ObservationLocation> findWeighedValueBeyondFloat(const ObservationSet& o,
                                                               const UsedStations& used,
                                                               std::size_t dayCount,
                                                               UnitSystem units) {
    constexpr double largest = std::numeric_limits<float>::max();
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        const auto variable = static_cast<OutputVariable>(v);
        for (std::size_t j = 0; j < dayCount; ++j) {
            // The set for the variable's quantity that day: bit s is set when station s takes part
            // in that day's weighted mean.
            const StationSet set = used.sets[j][outputVariables[v].quantity];
            for (std::size_t s = 0; s < stationCount; ++s) {
                if ((set >> s & 1) == 0) continue;
                // The component's value is converted to the variable's units, then to the unit
                // system, before the test.
                const double value = inSystem(
                    units, variable,
                    inVariableUnits(variable, componentValue(o, s, j, variableComponent[v])));
                // Written as a negated `<=` so that NaN also counts as beyond: any comparison with
                // NaN is false. For example, 3.5e38 and NaN are both reported, while -3.0e38
                // passes.
                if (!(std::fabs(value) <= largest))
                    return ObservationLocation{outputVariables[v].name, s, j};
            }
        }
    }
    return std::nullopt;
}

}  // namespace obsgrid
