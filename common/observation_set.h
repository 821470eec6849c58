#pragma once

#include <array>
#include <cstddef>

#include "common/limits.h"
#include "common/quantities.h"

namespace obsgrid {

// The fields of a day line that some quantity needs, in field order: the
// only ones kept, as no output uses the others.
inline constexpr std::size_t keptFieldCount = [] {
    std::array<bool, fieldCount> needed{};
    for (const QuantityInfo& q : quantityInfo)
        for (std::size_t f = 0; f < q.fieldCount; ++f) needed[q.fields[f]] = true;
    std::size_t count = 0;
    for (bool n : needed) count += n ? 1 : 0;
    return count;
}();

// Where each field of a day line is kept; keptFieldCount for one not kept.
inline constexpr std::array<std::size_t, fieldCount> keptSlot = [] {
    std::array<bool, fieldCount> needed{};
    for (const QuantityInfo& q : quantityInfo)
        for (std::size_t f = 0; f < q.fieldCount; ++f) needed[q.fields[f]] = true;
    std::array<std::size_t, fieldCount> slot{};
    std::size_t next = 0;
    for (std::size_t f = 0; f < fieldCount; ++f) slot[f] = needed[f] ? next++ : keptFieldCount;
    return slot;
}();

inline constexpr bool isKeptField(std::size_t field) { return keptSlot[field] < keptFieldCount; }

// The station observations of one run. A value-initialised set is all
// zeros; the reader writes every entry of days 0 to dayCount - 1 itself
// (values that no report line provides as 0), so a set it fills needs no
// clearing first, and the pages of days never used are never touched.
struct ObservationSet {
    // [station][day][keptSlot[field]]
    std::array<std::array<std::array<double, keptFieldCount>, maxDays>, stationCount> data;
    // [station][day][keptSlot[field]]: true where the report flagged the value with "M"
    std::array<std::array<std::array<bool, keptFieldCount>, maxDays>, stationCount> invalid;
    // [station][day][keptSlot[field]]: true where no line provided the value
    // (a line cut short, or a day beyond the station's own block)
    std::array<std::array<std::array<bool, keptFieldCount>, maxDays>, stationCount> absent;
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

// A kept field's value, by its place on the day line.
inline double& fieldValue(ObservationSet& o, std::size_t s, std::size_t j, std::size_t field) {
    return o.data[s][j][keptSlot[field]];
}
inline double fieldValue(const ObservationSet& o, std::size_t s, std::size_t j,
                         std::size_t field) {
    return o.data[s][j][keptSlot[field]];
}

// A field's value is usable when a line provided it and did not flag it.
inline bool isValidValue(const ObservationSet& o, std::size_t s, std::size_t j, std::size_t field) {
    return !o.invalid[s][j][keptSlot[field]] && !o.absent[s][j][keptSlot[field]];
}

}  // namespace obsgrid
