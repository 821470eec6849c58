#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/grid_fields.h"
#include "common/observation_set.h"
#include "common/station_sets.h"
#include "common/units.h"

namespace obsgrid {

struct FieldLocation {
    std::string_view attribute;  // as named in the grid file
    std::size_t day, row, column;
};

// The first value of days 0 to dayCount - 1 that is not finite in single
// precision (a report value or a mean beyond its range), in the grid file's
// order of attributes, then the NetCDF file's variables when given, then
// day, row and column; none if all are finite.
std::optional<FieldLocation> findNonFiniteValue(const GridFields& fields, std::size_t dayCount,
                                                const VariableGrids* variables = nullptr);

// The same for the standard errors of a kriged grid, variable after variable.
std::optional<FieldLocation> findNonFiniteStandardError(const GridStandardErrors& errors,
                                                        std::size_t dayCount);

struct ObservationLocation {
    std::string_view variable;  // as the station NetCDF file names it
    std::size_t station, day;
};

// The first valid station observation of days 0 to dayCount - 1 that is
// not finite in single precision in `units`, in the station NetCDF file's
// order of variables, then day and station; none if all are finite.
std::optional<ObservationLocation> findNonFiniteObservation(const ObservationSet& observations,
                                                            std::size_t dayCount,
                                                            UnitSystem units = UnitSystem::us);

// The first station value that a weighted mean uses (over the stations
// `used` names) and that is beyond single precision in `units`, in the same
// order; none if all are within it. A mean of values within single
// precision is within it too, and so is the mean converted, the conversion
// keeping order, so the raster needs no check of its own.
std::optional<ObservationLocation> findWeighedValueBeyondFloat(const ObservationSet& observations,
                                                               const UsedStations& used,
                                                               std::size_t dayCount,
                                                               UnitSystem units = UnitSystem::us);

}  // namespace obsgrid
