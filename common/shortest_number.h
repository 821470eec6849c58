#pragma once

#include <charconv>
#include <string>

namespace obsgrid {

// Appends `value` in the shortest form that reads back as the same double.
inline void appendShortest(std::string& text, double value) {
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

}  // namespace obsgrid
