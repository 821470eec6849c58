#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/large_allocator.h"
#include "common/limits.h"
#include "common/station_sets.h"
#include "common/station_table.h"

namespace obsgrid {

// One value per station, in station order.
using StationValues = std::array<double, stationCount>;

// Where a batch of points lies among the stations, worked out once and
// used for every quantity and day.
struct PointWeights {
    std::size_t pointCount = 0;
    // [station * pointCount + point]: the weight 1 / d2, d2 in squared
    // degrees; 0 for a station within the snap distance, which is never weighted
    LargeVector<double> weights;
    // [point]: the stations within the snap distance (d2 below it, or 0)
    LargeVector<StationSet> near;
    // [point]: the weight total over every station, added in station order,
    // for the common case that every station takes part
    LargeVector<double> totalOfAll;
};

// The weights of the points (lon[i], lat[i]) in double precision. A station
// with d2 < snapDistanceSquared, or d2 = 0, counts as near: a point takes
// the value of the first near station of a set unweighted.
PointWeights weighPoints(std::span<const double> lon, std::span<const double> lat,
                         const StationTable& stations, double snapDistanceSquared);

// Inverse squared distance weighting over the stations of `set`, which must
// not be empty, at every point, for several quantities that share the set:
// means[q][point] receives the mean of values[q]. A point with a near
// station in the set takes that station's value; every other point takes
// sum / total, both added over the set in station order, in double
// precision. The one place where the grid, the raster and the
// cross-validation weigh the stations.
void weightedMeans(const PointWeights& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means);

}  // namespace obsgrid
