/*
 * Builds the set of stations each quantity uses on each day, and fills a grid's daily fields from
 * the station observations. `interpolateGrid` lays the points along the outline's rows and places
 * them once for the model's method. It weights the station heights for the points' positions, then
 * estimates the days in groups of four through `estimateDays`, into double buffers. Each day is
 * then narrowed to floats for the grid file's fields and, when asked, converted into the output
 * variables and kriging's standard errors. The buffers are reused from group to group: a group is
 * estimated at its first day, and each of its days reads back its own slot.
 */
#include "grid/interpolation.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>

#include "common/station_values.h"
#include "grid/daily_means.h"
#include "grid/estimation.h"
#include "grid/weighting.h"

namespace obsgrid {

namespace {

// Positions carry the interpolated station height in kilometres.
constexpr double metresToKilometres = 0.001;
constexpr std::size_t pointCount = gridRows * gridColumns;

float narrow(double v) { return static_cast<float>(v); }

}  // namespace

UsedStations usedStations(const ObservationSet& observations, MissingValues treatment) {
    UsedStations used;
    for (std::size_t j = 0; j < observations.dayCount; ++j) {
        for (std::size_t q = 0; q < quantityCount; ++q) {
            StationSet set = 0;
            for (std::size_t s = 0; s < stationCount; ++s)
                if (treatment == MissingValues::gridAsRead || observations.valid[s][j][q])
                    set |= StationSet{1} << s;
            used.sets[j][q] = set;
        }
    }
    return used;
}

void interpolateGrid(const ObservationSet& observations, const StationTable& stations,
                     const StateOutline& outline, const UsedStations& used, GridFields& fields,
                     VariableGrids* variables, UnitSystem units, const MonthModel* model,
                     GridStandardErrors* errors) {
    // With no model given, a default-constructed one is used; it lives for the whole call, so
    // `model` may point to it.
    const MonthModel inverseDistance;
    if (model == nullptr) model = &inverseDistance;
    // Points in row (south to north), column (west to east) order.
    std::array<double, pointCount> lon, lat;
    for (std::size_t r = 0; r < gridRows; ++r) {
        // Each outline row gives the latitude at [0] and the west and east longitudes at [1] and
        // [2]. For example, with west -100 and east -91 the step is 1, and the columns fall at
        // -100, -99, …, -91.
        const double west = outline[r][1];
        // Nine steps, so that the ten columns run from edge to edge inclusive.
        const double step = (outline[r][2] - west) / 9.0;
        for (std::size_t c = 0; c < gridColumns; ++c) {
            lon[r * gridColumns + c] = static_cast<double>(c) * step + west;
            lat[r * gridColumns + c] = outline[r][0];
        }
    }
    const EstimationPoints at =
        placePoints(lon, lat, stations, snapDistanceSquared, model->options.method);

    StationValues heights;
    for (std::size_t s = 0; s < stationCount; ++s) heights[s] = stations[s][2];
    std::array<double, pointCount> z;
    const StationValues* heightValues[] = {&heights};
    double* zMeans[] = {z.data()};
    // The heights are weighted by inverse distance whatever the method.
    weightedMeans({lon, lat, &stations, snapDistanceSquared}, allStations, heightValues, zMeans);
    for (std::size_t p = 0; p < pointCount; ++p) {
        auto& position = fields.positions[p / gridColumns][p % gridColumns];
        position = {narrow(lon[p]), narrow(lat[p]), narrow(z[p] * metresToKilometres)};
    }

    // A few days at a time: the weighting's weights, worked out for each
    // call, then serve all their components.
    constexpr std::size_t daysAtOnce = 4;
    using DayMeans = std::array<std::array<double, pointCount>, componentCount>;
    using GroupMeans = std::array<DayMeans, daysAtOnce>;
    GroupMeans groupMeans;
    // Standard errors are produced only under kriging, even when an `errors` grid is passed.
    const bool withErrors = errors != nullptr && model->options.method == Method::kriging;
    // Only kriging's errors need them: on the heap, so that a plain run's
    // frame holds no 23 KB it never touches above the calls it makes.
    const auto groupSpreads =
        withErrors ? std::make_unique_for_overwrite<GroupMeans>() : std::unique_ptr<GroupMeans>();
    std::array<DayInputs, daysAtOnce> inputs;
    // `spread` starts as null pointers, so without errors `estimateDays` is never handed a buffer
    // to write to.
    std::array<ComponentPointers, daysAtOnce> out, spread{};
    for (std::size_t i = 0; i < daysAtOnce; ++i) {
        for (std::size_t k = 0; k < componentCount; ++k) {
            out[i][k] = groupMeans[i][k].data();
            if (withErrors) spread[i][k] = (*groupSpreads)[i][k].data();
        }
    }
    for (std::size_t j = 0; j < observations.dayCount; ++j) {
        const std::size_t i = j % daysAtOnce;
        // A group starts at each multiple of four. With ten days the groups start at 0, 4 and 8,
        // the last holding min(4, 10 - 8) = 2 days.
        if (i == 0) {
            const std::size_t count = std::min(daysAtOnce, observations.dayCount - j);
            for (std::size_t d = 0; d < count; ++d)
                inputs[d] = {j + d, used.sets[j + d], stationValuesOfDay(observations, j + d)};
            estimateDays(at, *model, {inputs.data(), count}, {out.data(), count},
                         withErrors ? std::span<const ComponentPointers>(spread.data(), count)
                                    : std::span<const ComponentPointers>());
        }
        const auto& sets = used.sets[j];
        const DayMeans& means = groupMeans[i];
        // A component at every point of the day, `stride` floats apart: the
        // means narrowed, or the fill value where no station has one.
        const auto narrowAll = [&](Component k, float* out, std::size_t stride) {
            // `estimateDays` leaves a component untouched when its set is empty, so this branch
            // writes the fill value instead of stale buffer contents.
            if (sets[componentQuantity[k]] == 0) {
                for (std::size_t p = 0; p < pointCount; ++p) out[p * stride] = fillValue;
            } else {
                for (std::size_t p = 0; p < pointCount; ++p) out[p * stride] = narrow(means[k][p]);
            }
        };
        float* const wind = dayValues(fields.wind, j).data();
        // Wind is stored as x, y pairs per point; the two components interleave with a stride of
        // 2.
        narrowAll(windX, wind, 2);
        narrowAll(windY, wind + 1, 2);
        narrowAll(airTempValue, dayValues(fields.airTemp, j).data(), 1);
        narrowAll(soilTempValue, dayValues(fields.soilTemp, j).data(), 1);
        narrowAll(humidityValue, dayValues(fields.humidity, j).data(), 1);
        narrowAll(precipValue, dayValues(fields.precip, j).data(), 1);
        // The per-point loop runs only when output variables or standard errors are wanted.
        for (std::size_t p = 0; (variables != nullptr || withErrors) && p < pointCount; ++p) {
            const std::size_t r = p / gridColumns, c = p % gridColumns;
            for (std::size_t k = 0; variables != nullptr && k < outputVariableCount; ++k) {
                const auto v = static_cast<OutputVariable>(k);
                const double mean = means[variableComponent[v]][p];
                // Output variables are converted to their own units and then to `units`, and
                // receive the fill value where the quantity has no stations that day.
                variables->values[v][j][r][c] =
                    sets[outputVariables[v].quantity] == 0
                        ? fillValue
                        : narrow(inSystem(units, v, inVariableUnits(v, mean)));
            }
            for (std::size_t k = 0; withErrors && k < outputVariableCount; ++k) {
                const auto v = static_cast<OutputVariable>(k);
                const double spread = (*groupSpreads)[i][variableComponent[v]][p];
                // Standard errors go through their own conversions, apart from those of the means.
                errors->values[v][j][r][c] =
                    sets[outputVariables[v].quantity] == 0
                        ? fillValue
                        : narrow(spreadInSystem(units, v, standardErrorInUnits(v, spread)));
            }
        }
    }
}

}  // namespace obsgrid
