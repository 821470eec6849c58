#pragma once

#include <array>
#include <cstddef>

#include "common/limits.h"
#include "common/quantities.h"

namespace obsgrid {

// The station observations of one run. A value-initialised set is all
// zeros; the reader writes every entry of days 0 to dayCount - 1 itself
// (values that no report line provides as 0), so a set it fills needs no
// clearing first, and the pages of days never used are never touched.
struct ObservationSet {
    // [station][day][field]
    std::array<std::array<std::array<double, fieldCount>, maxDays>, stationCount> data;
    // [station][day][field]: true where the report flagged the value with "M"
    std::array<std::array<std::array<bool, fieldCount>, maxDays>, stationCount> invalid;
    // [station][day][field]: true where no line provided the value (a line
    // cut short, or a day beyond the station's own block)
    std::array<std::array<std::array<bool, fieldCount>, maxDays>, stationCount> absent;
    // [station][day][quantity]: the observation is valid when the day line
    // provided every field the quantity needs and none of them is flagged.
    // The one place that decides it; everything after the reader asks here.
    std::array<std::array<std::array<bool, quantityCount>, maxDays>, stationCount> valid;
    // [station][day]: mean of the two humidity readings
    std::array<std::array<double, maxDays>, stationCount> avgHumidity;
    // [station][day][x, y]
    std::array<std::array<std::array<double, 2>, maxDays>, stationCount> windVector;
    // number of day lines of the last block; every later step covers days 0 to dayCount - 1
    std::size_t dayCount = 0;
    // the day lines of each station's own block
    std::array<std::size_t, stationCount> blockDays;
};

// A field's value is usable when a line provided it and did not flag it.
inline bool isValidValue(const ObservationSet& o, std::size_t s, std::size_t j, std::size_t k) {
    return !o.invalid[s][j][k] && !o.absent[s][j][k];
}

}  // namespace obsgrid
