#include "grid/weighting.h"

#include <algorithm>
#include <bit>

namespace obsgrid {

namespace {

// Points are weighed in blocks whose weights and sums stay in the
// processor's nearest cache while every quantity is added up.
constexpr std::size_t blockSize = 128;

// The stations of a set, in index order.
struct Members {
    std::array<std::size_t, stationCount> index;
    std::size_t count = 0;
};

Members membersOf(StationSet set) {
    Members m;
    for (std::size_t s = 0; s < stationCount; ++s)
        if (set >> s & 1) m.index[m.count++] = s;
    return m;
}

}  // namespace

PointWeights weighPoints(std::span<const double> lon, std::span<const double> lat,
                         const StationTable& stations, double snapDistanceSquared) {
    PointWeights p;
    p.pointCount = lon.size();
    p.weights.assign(stationCount * p.pointCount, 0.0);
    p.near.assign(p.pointCount, 0);
    for (std::size_t s = 0; s < stationCount; ++s) {
        double* weights = p.weights.data() + s * p.pointCount;
        for (std::size_t i = 0; i < p.pointCount; ++i) {
            const double dx = stations[s][0] - lon[i];
            const double dy = stations[s][1] - lat[i];
            const double d2 = dx * dx + dy * dy;
            if (d2 < snapDistanceSquared || d2 == 0.0) {
                p.near[i] |= StationSet{1} << s;
            } else {
                weights[i] = 1.0 / d2;
            }
        }
    }
    return p;
}

void weightedMeans(const PointWeights& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means) {
    const Members members = membersOf(set);
    const std::size_t n = points.pointCount;
    double total[blockSize];
    double sum[blockSize];
    for (std::size_t begin = 0; begin < n; begin += blockSize) {
        const std::size_t size = std::min(blockSize, n - begin);
        std::fill_n(total, size, 0.0);
        for (std::size_t m = 0; m < members.count; ++m) {
            const double* w = points.weights.data() + members.index[m] * n + begin;
            for (std::size_t i = 0; i < size; ++i) total[i] += w[i];
        }
        for (std::size_t q = 0; q < values.size(); ++q) {
            const StationValues& v = *values[q];
            std::fill_n(sum, size, 0.0);
            // One station after the other, so that every point adds its
            // terms in station order; the points side by side vectorise.
            for (std::size_t m = 0; m < members.count; ++m) {
                const std::size_t s = members.index[m];
                const double* w = points.weights.data() + s * n + begin;
                const double value = v[s];
                for (std::size_t i = 0; i < size; ++i) sum[i] += w[i] * value;
            }
            double* out = means[q] + begin;
            for (std::size_t i = 0; i < size; ++i) out[i] = sum[i] / total[i];
        }
        // The few points on or next to a station of the set take its value.
        for (std::size_t i = 0; i < size; ++i) {
            const StationSet near = points.near[begin + i] & set;
            if (near == 0) continue;
            const auto s = static_cast<std::size_t>(std::countr_zero(near));
            for (std::size_t q = 0; q < values.size(); ++q) means[q][begin + i] = (*values[q])[s];
        }
    }
}

}  // namespace obsgrid
