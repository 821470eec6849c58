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

}  // namespace obsgrid
