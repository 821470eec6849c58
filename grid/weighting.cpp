#include "grid/weighting.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/processor_features.h"

namespace obsgrid {

namespace {

// Points are weighed eight at a time: their sums stay in registers while
// the stations are added one after the other, in station order. Each lane
// is plain double arithmetic, so the bits are those of one point at a time.
constexpr std::size_t lanes = 8;
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

// Eight points as two vectors of four. The helpers take them by reference:
// GCC notes, for every function that takes a 32-byte vector by value, that
// the ABI for passing it changed in GCC 4.6, a note that no pragma silences.
// They never cross a call anyway, being always inlined.
struct Lanes {
    Quad low, high;
};

[[gnu::always_inline]] inline Lanes load(const double* p) {
    Lanes q;
    std::memcpy(&q.low, p, sizeof q.low);
    std::memcpy(&q.high, p + 4, sizeof q.high);
    return q;
}

[[gnu::always_inline]] inline void store(double* p, const Lanes& q) {
    std::memcpy(p, &q.low, sizeof q.low);
    std::memcpy(p + 4, &q.high, sizeof q.high);
}

[[gnu::always_inline]] inline Lanes broadcast(double v) {
    const Quad all = {v, v, v, v};
    return {all, all};
}

[[gnu::always_inline]] inline Lanes operator+(const Lanes& a, const Lanes& b) {
    return {a.low + b.low, a.high + b.high};
}
[[gnu::always_inline]] inline Lanes operator*(const Lanes& a, const Lanes& b) {
    return {a.low * b.low, a.high * b.high};
}
[[gnu::always_inline]] inline Lanes operator/(const Lanes& a, const Lanes& b) {
    return {a.low / b.low, a.high / b.high};
}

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

// The means of `Count` quantities at the `lanes` points from `begin` on. The
// quantities' sums are independent, so adding them side by side keeps the
// processor busy while each sum still adds the stations in order.
template <std::size_t Count>
[[gnu::always_inline]] inline void weighChunk(const PointWeights& points, const Members& members,
                                              bool everyStation,
                                              std::span<const StationValues* const> values,
                                              std::span<double* const> means, std::size_t begin) {
    const double* weights = points.weights.data() + begin;
    const std::size_t stride = points.pointCount;
    Lanes total;
    if (everyStation) {
        total = load(points.totalOfAll.data() + begin);
    } else {
        total = broadcast(0.0);
        for (std::size_t m = 0; m < members.count; ++m)
            total = total + load(weights + members.index[m] * stride);
    }
    Lanes sum[Count];
    for (std::size_t q = 0; q < Count; ++q) sum[q] = broadcast(0.0);
    for (std::size_t m = 0; m < members.count; ++m) {
        const std::size_t s = members.index[m];
        const Lanes w = load(weights + s * stride);
        for (std::size_t q = 0; q < Count; ++q) sum[q] = sum[q] + w * broadcast((*values[q])[s]);
    }
    for (std::size_t q = 0; q < Count; ++q) store(means[q] + begin, sum[q] / total);
}

// All full chunks of points, for `Count` quantities at a time. Inlined, as
// weighChunk is, so that they take the instruction set of the caller's clone.
template <std::size_t Count>
[[gnu::always_inline]] inline std::size_t weighChunks(const PointWeights& points,
                                                      const Members& members, bool everyStation,
                                                      std::span<const StationValues* const> values,
                                                      std::span<double* const> means) {
    std::size_t begin = 0;
    for (; begin + lanes <= points.pointCount; begin += lanes)
        weighChunk<Count>(points, members, everyStation, values, means, begin);
    return begin;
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

namespace {

// The means, compiled into each form below.
[[gnu::always_inline]] inline void weighAll(const PointWeights& points, StationSet set,
                                            std::span<const StationValues* const> values,
                                            std::span<double* const> means) {
    const Members members = membersOf(set);
    const bool everyStation = set == allStations;
    const std::size_t n = points.pointCount;
    // The quantities in groups of up to three, each group's sums side by side.
    std::size_t begin = n;
    for (std::size_t first = 0; first < values.size(); first += 3) {
        const std::size_t count = std::min<std::size_t>(3, values.size() - first);
        const auto groupValues = values.subspan(first, count);
        const auto groupMeans = means.subspan(first, count);
        begin = count == 3 ? weighChunks<3>(points, members, everyStation, groupValues, groupMeans)
                : count == 2
                    ? weighChunks<2>(points, members, everyStation, groupValues, groupMeans)
                    : weighChunks<1>(points, members, everyStation, groupValues, groupMeans);
    }
    for (; begin < n; ++begin) weighPoint(points, members, values, means, begin);
    // The few points on or next to a station of the set take its value.
    for (std::size_t i = 0; i < n; ++i) {
        const StationSet near = points.near[i] & set;
        if (near == 0) continue;
        const auto s = static_cast<std::size_t>(std::countr_zero(near));
        for (std::size_t q = 0; q < values.size(); ++q) means[q][i] = (*values[q])[s];
    }
}


// The same sums, in the same order, four lanes to a register where the
// processor has AVX2: the bits do not change, only the speed.
#if OBSGRID_VECTOR_DISPATCH
[[gnu::target("avx2")]] void weighAllWithAvx2(const PointWeights& points, StationSet set,
                                              std::span<const StationValues* const> values,
                                              std::span<double* const> means) {
    weighAll(points, set, values, means);
}
#endif

void weighAllPortably(const PointWeights& points, StationSet set,
                      std::span<const StationValues* const> values,
                      std::span<double* const> means) {
    weighAll(points, set, values, means);
}

}  // namespace

void weightedMeans(const PointWeights& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means) {
#if OBSGRID_VECTOR_DISPATCH
    if (vectorSupport().avx2) return weighAllWithAvx2(points, set, values, means);
#endif
    weighAllPortably(points, set, values, means);
}

}  // namespace obsgrid
