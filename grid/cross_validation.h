#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/units.h"

namespace obsgrid {

// Leave-one-out cross-validation: for each station, day and variable, in
// that order, where the station's own observation is valid, the value at
// its position weighed from the other stations that the grid uses that
// day. No row where none is left. The observed and predicted values are
// put in `units` before their difference is taken.
std::vector<CrossValidationRow> crossValidate(const ObservationSet& observations,
                                              const StationTable& stations,
                                              const UsedStations& used,
                                              UnitSystem units = UnitSystem::us);

std::array<CrossValidationSummary, outputVariableCount> summarise(
    const std::vector<CrossValidationRow>& rows);

}  // namespace obsgrid
