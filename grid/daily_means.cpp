#include "grid/daily_means.h"

namespace obsgrid {

DayValues stationValuesOfDay(const ObservationSet& o, std::size_t j) {
    DayValues v;
    for (std::size_t s = 0; s < stationCount; ++s)
        for (std::size_t c = 0; c < componentCount; ++c)
            v[c][s] = componentValue(o, s, j, static_cast<Component>(c));
    return v;
}

void dailyMeans(const PointWeights& points, const std::array<StationSet, quantityCount>& sets,
                const DayValues& values, const std::array<double*, componentCount>& means) {
    std::array<bool, componentCount> done{};
    for (std::size_t c = 0; c < componentCount; ++c) {
        if (done[c]) continue;
        const StationSet set = sets[componentQuantity[c]];
        std::array<const StationValues*, componentCount> group;
        std::array<double*, componentCount> out;
        std::size_t size = 0;
        for (std::size_t d = c; d < componentCount; ++d) {
            if (done[d] || sets[componentQuantity[d]] != set) continue;
            done[d] = true;
            group[size] = &values[d];
            out[size++] = means[d];
        }
        if (set != 0) weightedMeans(points, set, {group.data(), size}, {out.data(), size});
    }
}

}  // namespace obsgrid
