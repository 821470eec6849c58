#pragma once

#include "common/grid_fields.h"
#include "common/observation_set.h"
#include "common/station_sets.h"
#include "common/station_table.h"
#include "common/units.h"
#include "grid/estimation.h"

namespace obsgrid {

// A grid point closer than this (in squared degrees) to a station takes
// that station's values unweighted.
inline constexpr double snapDistanceSquared = 0.01;

// The stations each quantity uses each day: all of them when values are
// gridded as read, the valid ones when missing values are left out.
UsedStations usedStations(const ObservationSet& observations, MissingValues treatment);

// Lays the 12 x 10 grid over `outline` and fills every point's position and,
// for days 0 to dayCount - 1, its wind, temperatures, humidity and
// precipitation by the model's method (inverse squared distance weighting
// when none is given) from the stations each quantity uses that day (the
// fill value where it uses none); and `variables`, when given, in `units`,
// and under kriging their standard errors in `errors`, when given.
void interpolateGrid(const ObservationSet& observations, const StationTable& stations,
                     const StateOutline& outline, const UsedStations& used, GridFields& fields,
                     VariableGrids* variables = nullptr, UnitSystem units = UnitSystem::us,
                     const MonthModel* model = nullptr, GridStandardErrors* errors = nullptr);

}  // namespace obsgrid
