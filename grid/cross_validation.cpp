#include "grid/cross_validation.h"

#include <cmath>

#include "grid/daily_means.h"
#include "grid/interpolation.h"
#include "grid/weighting.h"

namespace obsgrid {

std::vector<CrossValidationRow> crossValidate(const ObservationSet& observations,
                                              const StationTable& stations,
                                              const UsedStations& used, UnitSystem units) {
    std::vector<CrossValidationRow> rows;
    for (std::size_t s = 0; s < stationCount; ++s) {
        const double lon[] = {stations[s][0]};
        const double lat[] = {stations[s][1]};
        // The station itself is near its own position; it is never in the set.
        const PointWeights point = weighPoints(lon, lat, stations, snapDistanceSquared);
        const StationSet others = ~(StationSet{1} << s);
        for (std::size_t j = 0; j < observations.dayCount; ++j) {
            const DayValues values = stationValuesOfDay(observations, j);
            for (std::size_t v = 0; v < outputVariableCount; ++v) {
                const Quantity q = outputVariables[v].quantity;
                const StationSet set = used.sets[j][q] & others;
                if (!observations.valid[s][j][q] || set == 0) continue;
                const auto variable = static_cast<OutputVariable>(v);
                const StationValues& component = values[variableComponent[v]];
                double mean = 0.0;
                const StationValues* source[] = {&component};
                double* out[] = {&mean};
                weightedMeans(point, set, source, out);
                const double predicted = inSystem(units, variable, inVariableUnits(variable, mean));
                const double observed =
                    inSystem(units, variable, inVariableUnits(variable, component[s]));
                rows.push_back({s, j, variable, observed, predicted, predicted - observed});
            }
        }
    }
    return rows;
}

std::array<CrossValidationSummary, outputVariableCount> summarise(
    const std::vector<CrossValidationRow>& rows) {
    std::array<CrossValidationSummary, outputVariableCount> summary{};
    std::array<double, outputVariableCount> sum{}, sumAbsolute{}, sumSquares{};
    for (const CrossValidationRow& row : rows) {
        CrossValidationSummary& s = summary[row.variable];
        const double absolute = std::fabs(row.error);
        if (s.rows == 0 || absolute > s.largestAbsoluteError) {
            s.largestAbsoluteError = absolute;
            s.largestStation = row.station;
            s.largestDay = row.day;
        }
        ++s.rows;
        sum[row.variable] += row.error;
        sumAbsolute[row.variable] += absolute;
        sumSquares[row.variable] += row.error * row.error;
    }
    for (std::size_t v = 0; v < outputVariableCount; ++v) {
        CrossValidationSummary& s = summary[v];
        if (s.rows == 0) continue;
        const auto n = static_cast<double>(s.rows);
        s.bias = sum[v] / n;
        s.meanAbsoluteError = sumAbsolute[v] / n;
        s.rootMeanSquareError = std::sqrt(sumSquares[v] / n);
    }
    return summary;
}

}  // namespace obsgrid
