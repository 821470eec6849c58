/*
 * Gathers one day's component values into per-component arrays indexed by station, as the
 * estimators read them.
 */
#include "grid/daily_means.h"

namespace obsgrid {

DayValues stationValuesOfDay(const ObservationSet& o, std::size_t j) {
    DayValues v;
    for (std::size_t s = 0; s < stationCount; ++s)
        for (std::size_t c = 0; c < componentCount; ++c)
            v[c][s] = componentValue(o, s, j, static_cast<Component>(c));
    return v;
}

}  // namespace obsgrid
