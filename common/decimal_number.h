#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace obsgrid {

// A non-negative decimal number held exactly, whatever its length: its value
// is `digits` (an integer, without leading zeros; empty for zero) divided
// by 10^`decimals`, with no trailing zero among the decimals.
struct DecimalNumber {
    std::string digits;
    std::size_t decimals = 0;

    friend bool operator==(const DecimalNumber&, const DecimalNumber&) = default;
};

// `value` / 10^decimals, in the form above.
DecimalNumber decimalFromScaled(std::uint64_t value, std::size_t decimals);

// Reads digits with at most one point ("0.012", ".5", "1."), at least one
// digit; none for anything else.
std::optional<DecimalNumber> parseDecimal(std::string_view text);

// Negative, zero or positive as a is less than, equal to or greater than b.
int compareDecimals(const DecimalNumber& a, const DecimalNumber& b);

// The fewest steps of `step` (not zero) that reach `length`: ⌈length / step⌉,
// exactly.
std::size_t stepsToCover(const DecimalNumber& length, const DecimalNumber& step);

}  // namespace obsgrid
