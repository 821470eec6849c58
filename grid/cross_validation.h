#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "common/cross_validation_rows.h"
#include "common/estimation.h"
#include "common/observation_set.h"
#include "common/quantities.h"
#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/units.h"

namespace obsgrid {

// Leave-one-out cross-validation: for each station, day and variable, in
// that order, where the station's own observation is valid, the value at
// its position estimated by the method of `options` from the other
// stations that the grid uses that day, with the model (the day's line,
// the variogram) fitted again without the station. No row where none is
// left. The observed and predicted values are put in `units` before their
// difference is taken.
std::vector<CrossValidationRow> crossValidate(const ObservationSet& observations,
                                              const StationTable& stations,
                                              const UsedStations& used,
                                              UnitSystem units = UnitSystem::us,
                                              EstimationOptions options = {});

std::array<CrossValidationSummary, outputVariableCount> summarise(
    const std::vector<CrossValidationRow>& rows);

// The same over the valid observations for every compared method, and the
// nearest other valid station as a baseline.
MethodComparison compareMethods(const ObservationSet& observations, const StationTable& stations,
                                UnitSystem units = UnitSystem::us);

}  // namespace obsgrid
