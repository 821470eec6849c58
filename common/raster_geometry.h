#pragma once

#include <array>
#include <cstddef>

#include "common/large_allocator.h"
#include "common/quantities.h"

namespace obsgrid {

// A regular longitude/latitude raster over the state's bounding box: cell
// (i, k) is column i from the west and row k from the south.
struct RasterGeometry {
    double west = 0, east = 0, south = 0, north = 0;
    double resolution = 0;  // degrees, the same along both axes
    std::size_t columns = 0, rows = 0;

    double lon(std::size_t i) const { return west + (static_cast<double>(i) + 0.5) * resolution; }
    double lat(std::size_t k) const { return south + (static_cast<double>(k) + 0.5) * resolution; }
    std::size_t cellCount() const { return columns * rows; }
};

// The six variables of one day on the raster, [variable][k * columns + i],
// in the NetCDF files' order and units.
using RasterLayers = std::array<LargeVector<float>, outputVariableCount>;

// The resolutions the raster accepts, in degrees.
inline constexpr double finestResolution = 0.005;
inline constexpr double coarsestResolution = 1.0;
inline constexpr double defaultResolution = 0.05;

}  // namespace obsgrid
