#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/limits.h"
#include "common/station_sets.h"
#include "common/station_table.h"

namespace obsgrid {

// One value per station, in station order.
using StationValues = std::array<double, stationCount>;

// Points to weigh among the stations: (lon[i], lat[i]). A station with
// d2 < snapDistanceSquared, or d2 = 0 (d2 in squared degrees), is near the
// point: the point takes the value of the first near station of a set
// unweighted.
struct PointsToWeigh {
    std::span<const double> lon;
    std::span<const double> lat;
    const StationTable* stations = nullptr;
    double snapDistanceSquared = 0.0;
};

// The points a call weighs at a time: their weights 1 / d2 (in double
// precision) are worked out for each such tile and used at once, for every
// quantity the call is given, while they are in the processor's first-level
// cache (19 stations' weights of 64 points, 10 KB).
// They are never stored, so a fine raster needs no memory for them.
inline constexpr std::size_t weighedTile = 64;

// Inverse squared distance weighting over the stations of `set`, which must
// not be empty, at every point, for several quantities that share the set:
// means[q][point] receives the mean of values[q]. A point with a near
// station in the set takes that station's value; every other point takes
// sum / total, both added over the set in station order, in double
// precision. The one place where the grid, the raster and the
// cross-validation weigh the stations.
void weightedMeans(const PointsToWeigh& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means);

}  // namespace obsgrid
