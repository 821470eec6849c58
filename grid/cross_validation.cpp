/*
 * Measures how well each estimation method predicts observations it did not see. crossValidate
 * hides one station at a time from the used sets, refits the month model without it, estimates at
 * the station's own position and records observed, predicted and error in the chosen unit system.
 * summarise reduces such rows to per-variable statistics. compareMethods runs the same over every
 * valid observation for each compared option set, plus a nearest-other-station baseline, and
 * reports root mean square errors together with the variograms fitted to the full network with and
 * without the trend.
 */
#include "grid/cross_validation.h"

#include <cmath>

#include "grid/daily_means.h"
#include "grid/estimation.h"
#include "grid/interpolation.h"

namespace obsgrid {

namespace {

// Returns a copy with the station's bit cleared in every quantity's set for the first dayCount
// days; for station 3 each set is masked with ~0b1000. The caller's sets are left as they were.
UsedStations without(const UsedStations& used, std::size_t station, std::size_t dayCount) {
    UsedStations less = used;
    for (std::size_t j = 0; j < dayCount; ++j)
        for (auto& set : less.sets[j]) set &= ~(StationSet{1} << station);
    return less;
}

// Averages the squared errors of one variable's rows only. With no such rows the result is NaN
// rather than 0, so an untested variable cannot look perfect.
double rootMeanSquare(const std::vector<CrossValidationRow>& rows, OutputVariable v) {
    double sum = 0;
    std::size_t n = 0;
    for (const CrossValidationRow& row : rows) {
        if (row.variable != v) continue;
        sum += row.error * row.error;
        ++n;
    }
    return n == 0 ? std::nan("") : std::sqrt(sum / static_cast<double>(n));
}

// The prediction of each valid observation from the nearest other station
// with a valid one, by distance on the network's plane.
std::vector<CrossValidationRow> nearestStationRows(const ObservationSet& o,
                                                   const StationTable& stations, UnitSystem units) {
    const StationDistances distances = stationDistances(stations);
    std::vector<CrossValidationRow> rows;
    for (std::size_t s = 0; s < stationCount; ++s) {
        for (std::size_t j = 0; j < o.dayCount; ++j) {
            for (std::size_t v = 0; v < outputVariableCount; ++v) {
                const auto variable = static_cast<OutputVariable>(v);
                const Quantity q = outputVariables[v].quantity;
                if (!o.valid[s][j][q]) continue;
                // stationCount marks that no neighbour has been found yet; the strict comparison
                // keeps the lowest-indexed station among equally near ones.
                std::size_t nearest = stationCount;
                for (std::size_t t = 0; t < stationCount; ++t) {
                    if (t == s || !o.valid[t][j][q]) continue;
                    if (nearest == stationCount || distances[s][t] < distances[s][nearest])
                        nearest = t;
                }
                // No other station has a valid value for the quantity that day, so this
                // observation gets no row.
                if (nearest == stationCount) continue;
                const double observed =
                    inSystem(units, variable, stationObservation(o, s, j, variable).value);
                const double predicted =
                    inSystem(units, variable, stationObservation(o, nearest, j, variable).value);
                // The error is predicted minus observed, so a positive error means the neighbour
                // reads higher than the station.
                rows.push_back({s, j, variable, observed, predicted, predicted - observed});
            }
        }
    }
    return rows;
}

}  // namespace

std::vector<CrossValidationRow> crossValidate(const ObservationSet& observations,
                                              const StationTable& stations,
                                              const UsedStations& used, UnitSystem units,
                                              EstimationOptions options) {
    std::vector<CrossValidationRow> rows;
    const bool kriging = options.method == Method::kriging;
    for (std::size_t s = 0; s < stationCount; ++s) {
        const double lon[] = {stations[s][0]};
        const double lat[] = {stations[s][1]};
        // The station itself is near its own position; it is never in the set.
        const EstimationPoints point =
            placePoints(lon, lat, stations, snapDistanceSquared, options.method);
        const UsedStations others = without(used, s, observations.dayCount);
        MonthModel model;
        // A model that overflows without the station overflows with it,
        // which the run reports before it gets here.
        if (fitMonthModel(observations, stations, others, options, model)) continue;
        for (std::size_t j = 0; j < observations.dayCount; ++j) {
            const DayValues values = stationValuesOfDay(observations, j);
            // estimateDay writes through one pointer per component into arrays of points; here
            // each array holds the single point at the station.
            std::array<double, componentCount> means{}, errors{};
            std::array<double*, componentCount> out, spread;
            for (std::size_t c = 0; c < componentCount; ++c) {
                out[c] = &means[c];
                spread[c] = &errors[c];
            }
            // Standard errors are asked for only under kriging; otherwise the rows keep their
            // default standardError.
            estimateDay(point, model, j, others.sets[j], values, out, kriging ? &spread : nullptr);
            for (std::size_t v = 0; v < outputVariableCount; ++v) {
                const Quantity q = outputVariables[v].quantity;
                // Skips the variable when the station's own value is invalid, or when no other
                // station is used for its quantity that day, because no estimate is made from an
                // empty set.
                if (!observations.valid[s][j][q] || others.sets[j][q] == 0) continue;
                const auto variable = static_cast<OutputVariable>(v);
                const Component k = variableComponent[v];
                const double predicted =
                    inSystem(units, variable, inVariableUnits(variable, means[k]));
                const double observed =
                    inSystem(units, variable, inVariableUnits(variable, values[k][s]));
                CrossValidationRow row{s, j, variable, observed, predicted, predicted - observed};
                if (kriging)
                    row.standardError =
                        spreadInSystem(units, variable, standardErrorInUnits(variable, errors[k]));
                rows.push_back(row);
            }
        }
    }
    return rows;
}

std::array<CrossValidationSummary, outputVariableCount> summarise(
    const std::vector<CrossValidationRow>& rows) {
    std::array<CrossValidationSummary, outputVariableCount> summary{};
    std::array<double, outputVariableCount> sum{}, sumAbsolute{}, sumSquares{}, sumRatios{};
    std::array<std::size_t, outputVariableCount> withErrors{}, within{};
    for (const CrossValidationRow& row : rows) {
        CrossValidationSummary& s = summary[row.variable];
        const double absolute = std::fabs(row.error);
        // The first row of a variable sets the largest error; later rows replace it only when
        // strictly larger, so ties keep the earliest station and day.
        if (s.rows == 0 || absolute > s.largestAbsoluteError) {
            s.largestAbsoluteError = absolute;
            s.largestStation = row.station;
            s.largestDay = row.day;
        }
        ++s.rows;
        sum[row.variable] += row.error;
        sumAbsolute[row.variable] += absolute;
        sumSquares[row.variable] += row.error * row.error;
        if (std::isnan(row.standardError)) continue;
        ++withErrors[row.variable];
        if (absolute <= row.standardError) ++within[row.variable];
        // An error of 0 against a standard error of 0 is as large as the model says.
        const double ratio = absolute == 0 ? 0 : absolute / row.standardError;
        sumRatios[row.variable] += ratio * ratio;
    }
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        CrossValidationSummary& s = summary[v];
        // A variable with no rows keeps its value-initialized summary.
        if (s.rows == 0) continue;
        const auto n = static_cast<double>(s.rows);
        s.bias = sum[v] / n;
        s.meanAbsoluteError = sumAbsolute[v] / n;
        s.rootMeanSquareError = std::sqrt(sumSquares[v] / n);
        // Without any standard errors the standardized fields keep their initial values.
        if (withErrors[v] == 0) continue;
        const auto m = static_cast<double>(withErrors[v]);
        s.standardizedRootMeanSquare = std::sqrt(sumRatios[v] / m);
        s.withinOneStandardError = static_cast<double>(within[v]) / m;
    }
    return summary;
}

MethodComparison compareMethods(const ObservationSet& observations, const StationTable& stations,
                                UnitSystem units) {
    MethodComparison c;
    // Every station with a valid observation, with missing values left out, forms the pool that
    // each method is tested against.
    const UsedStations valid = usedStations(observations, MissingValues::leaveOut);
    constexpr std::array<EstimationOptions, comparedMethodCount> options = {{
        {},
        {Method::inverseDistance, false},
        {Method::inverseDistance, true},
        {Method::kriging, false},
        {Method::kriging, true},
    }};
    for (std::size_t m = 0; m < comparedMethodCount; ++m) {
        const std::vector<CrossValidationRow> rows =
            m == nearestStation ? nearestStationRows(observations, stations, units)
                                : crossValidate(observations, stations, valid, units, options[m]);
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            // The trend changes only quantities that have one, so for the others a trend option's
            // error is set to NaN instead of repeating the result without the trend.
            const bool applies = !options[m].trend || hasTrend(outputVariables[v].quantity);
            c.rootMeanSquareError[m][v] =
                applies ? rootMeanSquare(rows, static_cast<OutputVariable>(v)) : std::nan("");
        }
    }
    // Fits kriging on the full pool without and then with the trend, storing each result under the
    // flag; a fit that fails leaves its entry as it was.
    for (const bool trend : {false, true}) {
        MonthModel model;
        if (fitMonthModel(observations, stations, valid, {Method::kriging, trend}, model)) continue;
        VariableVariograms variograms = variableVariograms(model);
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            const auto variable = static_cast<OutputVariable>(v);
            // The nugget and partial sill are variances, so they are converted with
            // varianceInSystem after variableVariograms has put them in each variable's units.
            variograms[v].nugget = varianceInSystem(units, variable, variograms[v].nugget);
            variograms[v].partialSill =
                varianceInSystem(units, variable, variograms[v].partialSill);
        }
        c.variograms[trend] = variograms;
    }
    return c;
}

}  // namespace obsgrid
