#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/decimal_number.h"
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

// A float as the NetCDF files hold it: its bits, big-endian.
using FileFloat = std::uint32_t;

inline FileFloat fileFloat(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if constexpr (std::endian::native == std::endian::big) return bits;
    return __builtin_bswap32(bits);
}

inline float fromFileFloat(FileFloat word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap32(word);
    return std::bit_cast<float>(word);
}

// The six variables of one day on the raster, [variable][k * columns + i],
// in the NetCDF files' order and units, each value as the file holds it, so
// that the writer hands the layers to the file as they are.
using RasterLayers = std::array<std::span<FileFloat>, outputVariableCount>;

// The raster's cell size in degrees, the same along both axes: exactly as
// written, which counts the cells, and the nearest double, which places them.
struct Resolution {
    DecimalNumber exact;
    double degrees = 0;
};

// The resolutions the raster accepts, in degrees.
inline const DecimalNumber finestResolution{"5", 3};
inline const DecimalNumber coarsestResolution{"1", 0};
inline const Resolution defaultResolution{{"5", 2}, 0.05};

}  // namespace obsgrid
