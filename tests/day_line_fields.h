#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "input/day_line.h"

namespace obsgrid::testing {

// What first differs between two readings of a day line, bit for bit: how
// many values were read, a value (its sign too) or a flag. Empty where
// nothing does. The unit test and the fuzzer of the two forms share it.
inline std::string firstDifference(const DayLineFields& got, const DayLineFields& expected) {
    if (got.valuesRead != expected.valuesRead)
        return std::to_string(got.valuesRead) + " values read instead of " +
               std::to_string(expected.valuesRead);
    for (std::size_t k = 0; k < fieldCount; ++k) {
        if (std::bit_cast<std::uint64_t>(got.values[k]) !=
            std::bit_cast<std::uint64_t>(expected.values[k]))
            return "value " + std::to_string(k) + ": " + std::to_string(got.values[k]) +
                   " instead of " + std::to_string(expected.values[k]);
        if (got.flags[k] != expected.flags[k])
            return "flag " + std::to_string(k) + ": " + std::to_string(int{got.flags[k]}) +
                   " instead of " + std::to_string(int{expected.flags[k]});
    }
    return {};
}

}  // namespace obsgrid::testing
