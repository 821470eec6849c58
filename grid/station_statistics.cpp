/*
 * Builds per-station summaries of an observation set: for each output variable, the mean over its
 * valid days and, for precipitation, the total, plus each station's root mean square error and
 * bias when cross-validation rows are given. A second pass scans those summaries for the first
 * value that is not finite, so a caller can report where a sum went beyond double precision.
 */
#include "grid/station_statistics.h"

#include <cmath>

#include "common/station_values.h"
#include "grid/cross_validation.h"

namespace obsgrid {

std::array<StationStatistics, stationCount> stationStatistics(
    const ObservationSet& observations, UnitSystem units,
    const std::vector<CrossValidationRow>* crossValidation) {
    std::array<StationStatistics, stationCount> statistics{};
    for (std::size_t s = 0; s < stationCount; ++s) {
        StationStatistics& station = statistics[s];
        station.days = observations.blockDays[s];
        for (std::size_t k = 0; k < outputVariableCount; ++k) {
            const auto v = static_cast<OutputVariable>(k);
            double sum = 0;
            std::size_t count = 0;
            for (std::size_t j = 0; j < observations.dayCount; ++j) {
                const StationObservation o = stationObservation(observations, s, j, v);
                if (!o.valid) continue;
                sum += o.value;
                ++count;
            }
            // valid holds the count of the station's valid days for the variable; with none, the
            // mean and total are left as initialised.
            station.valid[v] = count;
            if (count == 0) continue;
            // Summed in the stored units and converted once at the end: values 1, 2 and 3 give a
            // mean of 2 passed through inSystem, and precipitation's total is the raw sum 6
            // converted the same way.
            station.mean[v] = inSystem(units, v, sum / static_cast<double>(count));
            if (v == precipitationVariable) station.precipitationTotal = inSystem(units, v, sum);
        }
    }
    if (crossValidation == nullptr) return statistics;
    std::array<std::vector<CrossValidationRow>, stationCount> rowsOf;
    for (const CrossValidationRow& row : *crossValidation) rowsOf[row.station].push_back(row);
    // Every station is marked cross-validated once rows are given, even one with no rows of its
    // own; its error fields are set only for variables whose summary has rows.
    for (std::size_t s = 0; s < stationCount; ++s) {
        StationStatistics& station = statistics[s];
        station.crossValidated = true;
        const auto summary = summarise(rowsOf[s]);
        for (std::size_t v = 0; v < outputVariableCount; ++v) {
            if (summary[v].rows == 0) continue;
            station.rootMeanSquareError[v] = summary[v].rootMeanSquareError;
            station.bias[v] = summary[v].bias;
        }
    }
    return statistics;
}

std::optional<StatisticLocation> findNonFiniteStatistic(
    const std::array<StationStatistics, stationCount>& statistics) {
    const auto finite = [](const std::optional<double>& value) {
        return !value || std::isfinite(*value);
    };
    for (std::size_t s = 0; s < stationCount; ++s) {
        const StationStatistics& station = statistics[s];
        for (std::size_t k = 0; k < outputVariableCount; ++k) {
            const auto v = static_cast<OutputVariable>(k);
            // Within each variable the checks run mean, total, rmse, bias, so the result is the
            // first failing statistic in station, then variable, then that order.
            if (!finite(station.mean[v])) return StatisticLocation{"mean", v, s};
            if (v == precipitationVariable && !finite(station.precipitationTotal))
                return StatisticLocation{"total", v, s};
            if (!finite(station.rootMeanSquareError[v])) return StatisticLocation{"rmse", v, s};
            if (!finite(station.bias[v])) return StatisticLocation{"bias", v, s};
        }
    }
    return std::nullopt;
}

}  // namespace obsgrid
