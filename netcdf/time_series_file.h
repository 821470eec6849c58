#pragma once

#include <cstddef>

#include "common/estimation.h"
#include "common/grid_fields.h"
#include "common/station_sets.h"
#include "common/text_out.h"
#include "netcdf/cf_conventions.h"

namespace obsgrid {

// Writes the month as a CF-1.8 time series in the netCDF classic format:
// one record a day on the 12 x 10 grid, the grid points as 2-D latitude
// and longitude with the corners of their cells (from `fields`), time
// bounds, the coordinate reference system, the six variables in the
// description's units, the fill value where no station was used, and how
// many stations each quantity used each day; under kriging each variable's
// standard errors and the month's variogram (in the report's units; both
// must then be given). `dayCount` is at least 1.
void writeTimeSeriesFile(TextOut& out, const cf::FileDescription& description, std::size_t dayCount,
                         const GridFields& fields, const VariableGrids& variables,
                         const UsedStations& used, const GridStandardErrors* errors = nullptr,
                         const VariableVariograms* variograms = nullptr);

// The corners of each grid point's cell, [row][column][corner][lon, lat],
// counter-clockwise from the south-west: each the mean of the four grid
// points around it, the grid first extended by one row and column on each
// side by linear extrapolation, p(-1) = 2 p(0) - p(1), all in double
// precision from the grid points' floats.
using CellCorners =
    std::array<std::array<std::array<std::array<double, 2>, 4>, gridColumns>, gridRows>;
CellCorners cellCorners(const GridFields& fields);

}  // namespace obsgrid
