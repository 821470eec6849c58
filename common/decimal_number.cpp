/*
 * Holds non-negative decimals exactly as a digit string and a count of decimals, normalised after
 * every step so that equal values have equal fields. parseDecimal and decimalFromScaled build
 * them, and compareDecimals orders them without converting. stepsToCover uses doubles only for a
 * first guess, then settles the ceiling with exact products.
 */
#include "common/decimal_number.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace obsgrid {

namespace {

// Leading zeros of the integer and trailing zeros of the decimals removed.
DecimalNumber normalised(std::string digits, std::size_t decimals) {
    // Trailing decimal zeros go first, so "1.50" as (150, 2) becomes (15, 1).
    while (decimals > 0 && !digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --decimals;
    }
    const std::size_t first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
    if (digits.empty()) decimals = 0;
    return {std::move(digits), decimals};
}

// Multiplies from the last digit up, with the carry holding digit × factor plus the previous
// carry: "25" × 3 gives 5×3 = 15 (write 5, carry 1), then 2×3 + 1 = 7, so "75".
DecimalNumber times(const DecimalNumber& a, std::size_t factor) {
    std::string product;
    std::size_t carry = 0;
    for (auto digit = a.digits.rbegin(); digit != a.digits.rend(); ++digit) {
        carry += static_cast<std::size_t>(*digit - '0') * factor;
        product.push_back(static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
    for (; carry > 0; carry /= 10) product.push_back(static_cast<char>('0' + carry % 10));
    std::reverse(product.begin(), product.end());
    return normalised(std::move(product), a.decimals);
}

// Near enough to start a search from, whatever the number of digits.
double approximately(const DecimalNumber& a) {
    // Only the leading 17 digits are parsed; the dropped digits count as powers of ten, and the
    // decimals as negative powers.
    const std::size_t leading = std::min<std::size_t>(a.digits.size(), 17);
    double value = 0;
    std::from_chars(a.digits.data(), a.digits.data() + leading, value);
    const double exponent =
        static_cast<double>(a.digits.size() - leading) - static_cast<double>(a.decimals);
    return value * std::pow(10.0, exponent);
}

}  // namespace

DecimalNumber decimalFromScaled(std::uint64_t value, std::size_t decimals) {
    return normalised(std::to_string(value), decimals);
}

std::optional<DecimalNumber> parseDecimal(std::string_view text) {
    std::string digits;
    std::size_t decimals = 0;
    bool point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits.push_back(c);
            if (point) ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty()) return std::nullopt;
    return normalised(std::move(digits), decimals);
}

int compareDecimals(const DecimalNumber& a, const DecimalNumber& b) {
    // Both as integers of the same scale: the longer is the greater, or else
    // the first digit that differs decides.
    const std::size_t decimals = std::max(a.decimals, b.decimals);
    const std::size_t aLength = a.digits.size() + decimals - a.decimals;
    const std::size_t bLength = b.digits.size() + decimals - b.decimals;
    // Zero is the only value with empty digits, so emptiness alone decides here.
    if (a.digits.empty() || b.digits.empty())
        return (a.digits.empty() ? 0 : 1) - (b.digits.empty() ? 0 : 1);
    // With no leading zeros, the longer scaled integer is the greater: 1.5 against 0.25 is 150
    // against 25.
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    for (std::size_t k = 0; k < aLength; ++k) {
        const char x = k < a.digits.size() ? a.digits[k] : '0';
        const char y = k < b.digits.size() ? b.digits[k] : '0';
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::size_t stepsToCover(const DecimalNumber& length, const DecimalNumber& step) {
    // The quotient in doubles is off by at most one or two; exact products
    // settle it.
    const double estimate = std::floor(approximately(length) / approximately(step));
    std::size_t n = estimate > 2 && estimate < 1e15 ? static_cast<std::size_t>(estimate) - 2 : 0;
    while (compareDecimals(times(step, n), length) < 0) ++n;
    while (n > 0 && compareDecimals(times(step, n - 1), length) >= 0) --n;
    return n;
}

}  // namespace obsgrid
