#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "common/limits.h"
#include "common/quantities.h"

namespace obsgrid {

// A set of stations: bit s for station s.
using StationSet = std::uint32_t;
inline constexpr StationSet allStations = (StationSet{1} << stationCount) - 1;

// The stations whose observation of each quantity is used on each day:
// all of them, or only the valid ones when missing values are left out.
// An empty set means that the quantity holds the fill value that day.
struct UsedStations {
    std::array<std::array<StationSet, quantityCount>, maxDays> sets;

    int count(std::size_t day, Quantity q) const { return std::popcount(sets[day][q]); }
};

// The value that stands where no station had a valid observation.
inline constexpr float fillValue = -9999.0f;

}  // namespace obsgrid
