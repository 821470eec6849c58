#pragma once

#include <array>
#include <cstddef>

#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/station_sets.h"
#include "common/station_values.h"
#include "grid/weighting.h"

namespace obsgrid {

using DayValues = std::array<StationValues, componentCount>;

// Every station's six values of one day, as the report gave them.
DayValues stationValuesOfDay(const ObservationSet& observations, std::size_t day);

// The means of the six components of one day at every point, each over the
// stations its quantity uses that day; quantities that use the same
// stations are weighed together. A component whose set is empty is left
// as it is, for the caller to fill.
void dailyMeans(const PointWeights& points, const std::array<StationSet, quantityCount>& sets,
                const DayValues& values, const std::array<double*, componentCount>& means);

}  // namespace obsgrid
