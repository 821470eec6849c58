#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/limits.h"
#include "common/observation_set.h"
#include "common/station_statistics.h"
#include "common/units.h"

namespace obsgrid {

// Each station's statistics: the means and totals of its valid
// observations, taken in the report's units and then put in `units`; with
// `crossValidation` (rows already in `units`), its errors summed up.
std::array<StationStatistics, stationCount> stationStatistics(
    const ObservationSet& observations, UnitSystem units,
    const std::vector<CrossValidationRow>* crossValidation);

struct StatisticLocation {
    std::string_view statistic;  // "mean", "total", "rmse" or "bias"
    OutputVariable variable;
    std::size_t station;
};

// The first statistic that is not finite (a sum beyond double precision),
// in station, then variable order; none if all are finite.
std::optional<StatisticLocation> findNonFiniteStatistic(
    const std::array<StationStatistics, stationCount>& statistics);

}  // namespace obsgrid
