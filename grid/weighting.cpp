#include "grid/weighting.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace obsgrid {

namespace {

// Points are weighed eight at a time: their sums stay in registers while
// the stations are added one after the other, in station order. Each lane
// is plain double arithmetic, so the bits are those of one point at a time.
constexpr std::size_t lanes = 8;
#if defined(__GNUC__) && !defined(__clang__)
// The vector type never crosses a call: its helpers are always inlined.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

[[gnu::always_inline]] inline Quad load(const double* p) {
    Quad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}

[[gnu::always_inline]] inline void store(double* p, Quad q) { std::memcpy(p, &q, sizeof q); }

[[gnu::always_inline]] inline Quad broadcast(double v) { return Quad{v, v, v, v}; }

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

// The means at the `lanes` points from `begin` on.
inline void weighChunk(const PointWeights& points, const Members& members, bool everyStation,
                       std::span<const StationValues* const> values, std::span<double* const> means,
                       std::size_t begin) {
    const double* weights = points.weights.data() + begin;
    const std::size_t stride = points.pointCount;
    Quad total[2];
    if (everyStation) {
        total[0] = load(points.totalOfAll.data() + begin);
        total[1] = load(points.totalOfAll.data() + begin + 4);
    } else {
        total[0] = total[1] = broadcast(0.0);
        for (std::size_t m = 0; m < members.count; ++m) {
            const double* w = weights + members.index[m] * stride;
            total[0] += load(w);
            total[1] += load(w + 4);
        }
    }
    for (std::size_t q = 0; q < values.size(); ++q) {
        const StationValues& v = *values[q];
        Quad sum[2] = {broadcast(0.0), broadcast(0.0)};
        for (std::size_t m = 0; m < members.count; ++m) {
            const std::size_t s = members.index[m];
            const double* w = weights + s * stride;
            const Quad value = broadcast(v[s]);
            sum[0] += load(w) * value;
            sum[1] += load(w + 4) * value;
        }
        store(means[q] + begin, sum[0] / total[0]);
        store(means[q] + begin + 4, sum[1] / total[1]);
    }
}

// The same for the last few points, one at a time.
void weighPoint(const PointWeights& points, const Members& members,
                std::span<const StationValues* const> values, std::span<double* const> means,
                std::size_t i) {
    const std::size_t stride = points.pointCount;
    double total = 0.0;
    for (std::size_t m = 0; m < members.count; ++m)
        total += points.weights[members.index[m] * stride + i];
    for (std::size_t q = 0; q < values.size(); ++q) {
        double sum = 0.0;
        for (std::size_t m = 0; m < members.count; ++m) {
            const std::size_t s = members.index[m];
            sum += points.weights[s * stride + i] * (*values[q])[s];
        }
        means[q][i] = sum / total;
    }
}

}  // namespace

// The same sums, in the same order, four points at a time where the
// processor has AVX2: the bits do not change, only the speed.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define OBSGRID_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OBSGRID_VECTOR_CLONES
#endif

PointWeights weighPoints(std::span<const double> lon, std::span<const double> lat,
                         const StationTable& stations, double snapDistanceSquared) {
    PointWeights p;
    p.pointCount = lon.size();
    p.weights.assign(stationCount * p.pointCount, 0.0);
    p.near.assign(p.pointCount, 0);
    p.totalOfAll.assign(p.pointCount, 0.0);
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
            p.totalOfAll[i] += weights[i];
        }
    }
    return p;
}

OBSGRID_VECTOR_CLONES
void weightedMeans(const PointWeights& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means) {
    const Members members = membersOf(set);
    const bool everyStation = set == allStations;
    const std::size_t n = points.pointCount;
    std::size_t begin = 0;
    for (; begin + lanes <= n; begin += lanes)
        weighChunk(points, members, everyStation, values, means, begin);
    for (; begin < n; ++begin) weighPoint(points, members, values, means, begin);
    // The few points on or next to a station of the set take its value.
    for (std::size_t i = 0; i < n; ++i) {
        const StationSet near = points.near[i] & set;
        if (near == 0) continue;
        const auto s = static_cast<std::size_t>(std::countr_zero(near));
        for (std::size_t q = 0; q < values.size(); ++q) means[q][i] = (*values[q])[s];
    }
}

}  // namespace obsgrid
