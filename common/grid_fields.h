#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "common/limits.h"
#include "common/quantities.h"

namespace obsgrid {

template <typename T>
using DailyGrid = std::array<std::array<std::array<T, gridColumns>, gridRows>, maxDays>;

// A day of a field of floats (or of the wind's two) as one run of floats,
// row after row with nothing between, a point's components together: as
// the interpolation fills it, the range check reads it and the grid file
// writes it.
static_assert(sizeof(DailyGrid<float>::value_type) == gridRows * gridColumns * sizeof(float));
static_assert(sizeof(DailyGrid<std::array<float, 2>>::value_type) ==
              gridRows * gridColumns * 2 * sizeof(float));

inline std::span<float> dayValues(DailyGrid<float>& field, std::size_t day) {
    return {field[day][0].data(), gridRows * gridColumns};
}
inline std::span<const float> dayValues(const DailyGrid<float>& field, std::size_t day) {
    return {field[day][0].data(), gridRows * gridColumns};
}
inline std::span<float> dayValues(DailyGrid<std::array<float, 2>>& field, std::size_t day) {
    return {field[day][0][0].data(), gridRows * gridColumns * 2};
}
inline std::span<const float> dayValues(const DailyGrid<std::array<float, 2>>& field,
                                        std::size_t day) {
    return {field[day][0][0].data(), gridRows * gridColumns * 2};
}

// The gridded result, single precision. A value-initialised record is all
// zeros; the interpolation writes every entry of days 0 to dayCount - 1, so
// one it fills needs no clearing first.
struct GridFields {
    // [row][column][x, y, z]
    std::array<std::array<std::array<float, 3>, gridColumns>, gridRows> positions;
    // [day][row][column][x, y]; the grid file gives each a z of 0
    DailyGrid<std::array<float, 2>> wind;
    DailyGrid<float> airTemp;
    DailyGrid<float> soilTemp;
    DailyGrid<float> humidity;
    DailyGrid<float> precip;
};

// The six variables of the NetCDF files on the grid, [variable][day][row]
// [column], in the run's units, each from a weighted mean before it is
// narrowed: the winds as x times 69.6 and y times 69.6 mirrored
// (meteorological convention). Filled on request.
struct VariableGrids {
    std::array<DailyGrid<float>, outputVariableCount> values;
};

// The standard errors of a kriged grid, [variable][day][row][column], in
// the run's units (spreads scaled, never shifted); the fill value where no
// station was used.
struct GridStandardErrors {
    std::array<DailyGrid<float>, outputVariableCount> values;
};

}  // namespace obsgrid
