#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "common/estimation.h"
#include "common/quantities.h"
#include "common/raster_geometry.h"
#include "common/station_sets.h"
#include "common/text_out.h"
#include "netcdf/cf_conventions.h"

namespace obsgrid {

// Writes the month on a regular longitude/latitude raster as CF-1.8 netCDF:
// lon and lat with their cell edges, time and its bounds, the six variables
// (time, lat, lon) as in the grid NetCDF file, the daily station counts,
// and the grid mapping with its well-known text for GDAL. The days are
// written one by one as `day` makes them, so a month at a fine resolution
// never has to be held whole. Under kriging each variable's standard
// errors follow, as `errors` makes them (called after `day` for the same
// day), and the month's variograms. `dayCount` is at least 1.
void writeRasterFile(TextOut& out, const cf::FileDescription& description, std::size_t dayCount,
                     const RasterGeometry& geometry, const UsedStations& used,
                     const std::function<const RasterLayers&(std::size_t)>& day,
                     const std::function<const RasterLayers&(std::size_t)>& errors = nullptr,
                     const VariableVariograms* variograms = nullptr);

}  // namespace obsgrid
