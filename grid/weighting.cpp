#include "grid/weighting.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "common/processor_features.h"

namespace obsgrid {

namespace {

// Points are weighed eight at a time: their sums stay in registers while
// the stations are added one after the other, in station order. Each lane
// is plain double arithmetic, so the bits are those of one point at a time.
constexpr std::size_t lanes = 8;
using Quad = double __attribute__((vector_size(4 * sizeof(double))));
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

// Eight points as vectors of the processor's width: two of four doubles
// with AVX2, four of two without. A vector wider than the registers would
// be built in memory by the compiler, each broadcast a stall: 10 times
// slower. The members are named, not an array, which the compiler would
// keep in memory too.
struct QuadLanes {
    Quad low, high;
};
struct PairLanes {
    Pair a, b, c, d;
};

// The helpers take their vectors by reference: GCC notes, for every
// function that takes a 32-byte vector by value, that the ABI for passing
// it changed in GCC 4.6, a note that no pragma silences. They never cross a
// call anyway, being always inlined. Loads and stores take each vector on
// its own: one copy of the whole eight would go through memory.
template <typename Lanes>
[[gnu::always_inline]] inline Lanes load(const double* p) {
    Lanes q;
    if constexpr (std::is_same_v<Lanes, QuadLanes>) {
        std::memcpy(&q.low, p, sizeof q.low);
        std::memcpy(&q.high, p + 4, sizeof q.high);
    } else {
        std::memcpy(&q.a, p, sizeof q.a);
        std::memcpy(&q.b, p + 2, sizeof q.b);
        std::memcpy(&q.c, p + 4, sizeof q.c);
        std::memcpy(&q.d, p + 6, sizeof q.d);
    }
    return q;
}

template <typename Lanes>
[[gnu::always_inline]] inline void store(double* p, const Lanes& q) {
    if constexpr (std::is_same_v<Lanes, QuadLanes>) {
        std::memcpy(p, &q.low, sizeof q.low);
        std::memcpy(p + 4, &q.high, sizeof q.high);
    } else {
        std::memcpy(p, &q.a, sizeof q.a);
        std::memcpy(p + 2, &q.b, sizeof q.b);
        std::memcpy(p + 4, &q.c, sizeof q.c);
        std::memcpy(p + 6, &q.d, sizeof q.d);
    }
}

template <typename Lanes>
[[gnu::always_inline]] inline Lanes broadcast(double v) {
    if constexpr (std::is_same_v<Lanes, QuadLanes>) {
        const Quad all = {v, v, v, v};
        return {all, all};
    } else {
        const Pair all = {v, v};
        return {all, all, all, all};
    }
}

[[gnu::always_inline]] inline QuadLanes operator+(const QuadLanes& x, const QuadLanes& y) {
    return {x.low + y.low, x.high + y.high};
}
[[gnu::always_inline]] inline QuadLanes operator*(const QuadLanes& x, const QuadLanes& y) {
    return {x.low * y.low, x.high * y.high};
}
[[gnu::always_inline]] inline QuadLanes operator/(const QuadLanes& x, const QuadLanes& y) {
    return {x.low / y.low, x.high / y.high};
}
[[gnu::always_inline]] inline PairLanes operator+(const PairLanes& x, const PairLanes& y) {
    return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d};
}
[[gnu::always_inline]] inline PairLanes operator*(const PairLanes& x, const PairLanes& y) {
    return {x.a * y.a, x.b * y.b, x.c * y.c, x.d * y.d};
}
[[gnu::always_inline]] inline PairLanes operator/(const PairLanes& x, const PairLanes& y) {
    return {x.a / y.a, x.b / y.b, x.c / y.c, x.d / y.d};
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

// One tile's weights, [station][point] for the stations of the set, their
// total at each point, added over the set in station order, and the near
// stations of the set at each point. About 11 KB, in the first-level cache.
struct Tile {
    alignas(32) double total[weighedTile];
    StationSet near[weighedTile];
    // Rows of `stride` points, no longer than the call's points need, so
    // that a call on a few points touches little memory.
    std::size_t stride = weighedTile;
    alignas(32) double weights[stationCount * weighedTile];
};

// A station's weight at a point, and whether it is near the point instead.
[[gnu::always_inline]] inline double weightAt(double x, double y, double lon, double lat,
                                              double snapDistanceSquared, bool& near) {
    const double dx = x - lon;
    const double dy = y - lat;
    const double d2 = dx * dx + dy * dy;
    near = d2 < snapDistanceSquared || d2 == 0.0;
    // A near station is never weighed: its weight stays 0.
    return near ? 0.0 : 1.0 / d2;
}

// The same for four points, lane by lane; the lanes that are near are set
// in `near` (all bits or none).
using QuadMask = long long __attribute__((vector_size(4 * sizeof(long long))));

[[gnu::always_inline]] inline void weightsAt(double x, double y, const double* lon,
                                             const double* lat, double snapDistanceSquared,
                                             double* weights, QuadMask& near) {
    Quad qlon, qlat;
    std::memcpy(&qlon, lon, sizeof qlon);
    std::memcpy(&qlat, lat, sizeof qlat);
    const Quad dx = Quad{x, x, x, x} - qlon;
    const Quad dy = Quad{y, y, y, y} - qlat;
    const Quad d2 = dx * dx + dy * dy;
    const Quad zero = {0.0, 0.0, 0.0, 0.0};
    const Quad snap = {snapDistanceSquared, snapDistanceSquared, snapDistanceSquared,
                       snapDistanceSquared};
    near = (d2 < snap) | (d2 == zero);
    const Quad one = {1.0, 1.0, 1.0, 1.0};
    const Quad w = near ? zero : one / d2;
    std::memcpy(weights, &w, sizeof w);
}

// The weights of the points [begin, begin + size) for the members of a set.
[[gnu::always_inline]] inline void weighTile(const PointsToWeigh& points, const Members& members,
                                             std::size_t begin, std::size_t size, Tile& tile) {
    const double* lon = points.lon.data() + begin;
    const double* lat = points.lat.data() + begin;
    const double snap = points.snapDistanceSquared;
    std::fill_n(tile.near, size, StationSet{0});
    for (std::size_t m = 0; m < members.count; ++m) {
        const std::size_t s = members.index[m];
        const double x = (*points.stations)[s][0];
        const double y = (*points.stations)[s][1];
        const StationSet bit = StationSet{1} << s;
        double* weights = tile.weights + s * tile.stride;
        std::size_t i = 0;
        for (; i + 4 <= size; i += 4) {
            QuadMask near;
            weightsAt(x, y, lon + i, lat + i, snap, weights + i, near);
            // Rare: a point on or next to the station.
            if ((near[0] | near[1] | near[2] | near[3]) == 0) continue;
            for (std::size_t k = 0; k < 4; ++k)
                if (near[k] != 0) tile.near[i + k] |= bit;
        }
        for (; i < size; ++i) {
            bool near = false;
            weights[i] = weightAt(x, y, lon[i], lat[i], snap, near);
            if (near) tile.near[i] |= bit;
        }
    }
    std::fill_n(tile.total, size, 0.0);
    for (std::size_t m = 0; m < members.count; ++m) {
        const double* weights = tile.weights + members.index[m] * tile.stride;
        for (std::size_t i = 0; i < size; ++i) tile.total[i] += weights[i];
    }
}

// The means of `Count` quantities at the `lanes` points from `at` on in the
// tile. The quantities' sums are independent, so adding them side by side
// keeps the processor busy while each sum still adds the stations in order.
template <std::size_t Count, typename Lanes>
[[gnu::always_inline]] inline void weighChunk(const Tile& tile, const Members& members,
                                              std::span<const StationValues* const> values,
                                              std::span<double* const> means, std::size_t begin,
                                              std::size_t at) {
    const Lanes total = load<Lanes>(tile.total + at);
    Lanes sum[Count];
    for (std::size_t q = 0; q < Count; ++q) sum[q] = broadcast<Lanes>(0.0);
    for (std::size_t m = 0; m < members.count; ++m) {
        const std::size_t s = members.index[m];
        const Lanes w = load<Lanes>(tile.weights + s * tile.stride + at);
        for (std::size_t q = 0; q < Count; ++q)
            sum[q] = sum[q] + w * broadcast<Lanes>((*values[q])[s]);
    }
    for (std::size_t q = 0; q < Count; ++q) store(means[q] + begin + at, sum[q] / total);
}

// All full chunks of the tile, for `Count` quantities at a time. Inlined, as
// weighChunk is, so that they take the instruction set of the caller's clone.
template <std::size_t Count, typename Lanes>
[[gnu::always_inline]] inline std::size_t weighChunks(const Tile& tile, const Members& members,
                                                      std::span<const StationValues* const> values,
                                                      std::span<double* const> means,
                                                      std::size_t begin, std::size_t size) {
    std::size_t at = 0;
    for (; at + lanes <= size; at += lanes)
        weighChunk<Count, Lanes>(tile, members, values, means, begin, at);
    return at;
}

// The same for the last few points of a tile, one at a time.
void weighPoint(const Tile& tile, const Members& members,
                std::span<const StationValues* const> values, std::span<double* const> means,
                std::size_t begin, std::size_t at) {
    const double total = tile.total[at];
    for (std::size_t q = 0; q < values.size(); ++q) {
        double sum = 0.0;
        for (std::size_t m = 0; m < members.count; ++m) {
            const std::size_t s = members.index[m];
            sum += tile.weights[s * tile.stride + at] * (*values[q])[s];
        }
        means[q][begin + at] = sum / total;
    }
}

// The means, compiled into each form below.
template <typename Lanes>
[[gnu::always_inline]] inline void weighAll(const PointsToWeigh& points, StationSet set,
                                            std::span<const StationValues* const> values,
                                            std::span<double* const> means) {
    const Members members = membersOf(set);
    const std::size_t n = points.lon.size();
    Tile tile;
    tile.stride = std::min(weighedTile, (n + lanes - 1) / lanes * lanes);
    for (std::size_t begin = 0; begin < n; begin += weighedTile) {
        const std::size_t size = std::min(weighedTile, n - begin);
        weighTile(points, members, begin, size, tile);
        // The quantities in groups of up to three, each group's sums side by side.
        std::size_t at = size;
        for (std::size_t first = 0; first < values.size(); first += 3) {
            const std::size_t count = std::min<std::size_t>(3, values.size() - first);
            const auto v = values.subspan(first, count);
            const auto m = means.subspan(first, count);
            at = count == 3   ? weighChunks<3, Lanes>(tile, members, v, m, begin, size)
                 : count == 2 ? weighChunks<2, Lanes>(tile, members, v, m, begin, size)
                              : weighChunks<1, Lanes>(tile, members, v, m, begin, size);
        }
        for (; at < size; ++at) weighPoint(tile, members, values, means, begin, at);
        // The few points on or next to a station of the set take its value.
        for (std::size_t i = 0; i < size; ++i) {
            if (tile.near[i] == 0) continue;
            const auto s = static_cast<std::size_t>(std::countr_zero(tile.near[i]));
            for (std::size_t q = 0; q < values.size(); ++q) means[q][begin + i] = (*values[q])[s];
        }
    }
}

// The same weights and sums, in the same order, four lanes to a register
// where the processor has AVX2: the bits do not change, only the speed.
#if OBSGRID_VECTOR_DISPATCH
[[gnu::target("avx2")]] void weighAllWithAvx2(const PointsToWeigh& points, StationSet set,
                                              std::span<const StationValues* const> values,
                                              std::span<double* const> means) {
    weighAll<QuadLanes>(points, set, values, means);
}
#endif

void weighAllPortably(const PointsToWeigh& points, StationSet set,
                      std::span<const StationValues* const> values,
                      std::span<double* const> means) {
    weighAll<PairLanes>(points, set, values, means);
}

}  // namespace

void weightedMeans(const PointsToWeigh& points, StationSet set,
                   std::span<const StationValues* const> values, std::span<double* const> means) {
#if OBSGRID_VECTOR_DISPATCH
    if (vectorSupport().avx2) return weighAllWithAvx2(points, set, values, means);
#endif
    weighAllPortably(points, set, values, means);
}

}  // namespace obsgrid
