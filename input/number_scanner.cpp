#include "input/number_scanner.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/powers_of_ten.h"

namespace obsgrid {

namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

const char* skipDigits(const char* p, const char* end) {
    while (p != end && isDigit(*p)) ++p;
    return p;
}

// Decimal exponent of the leading nonzero digit of the digits in [begin, end)
// (a point allowed among them), as if the point stood at `point`.
std::int64_t leadingDigitExponent(const char* begin, const char* point, const char* end) {
    std::int64_t exponent = point - begin - 1;
    for (const char* p = begin; p != end; ++p) {
        if (*p == '.') continue;
        if (*p != '0') return exponent;
        --exponent;
    }
    return exponent;
}

std::int64_t saturatedExponent(const char* begin, const char* end, bool negative) {
    constexpr std::int64_t cap = 1'000'000'000;
    std::int64_t e = 0;
    for (const char* p = begin; p != end && e < cap; ++p) e = e * 10 + (*p - '0');
    return negative ? -e : e;
}

// The common case: at most 15 digits in all and a small exponent. The
// digits form an integer below 10^15 < 2^53 and the power of ten up to
// 10^22 is a double too, both exact, so one multiplication or division,
// correctly rounded by the hardware, gives the correctly rounded value.
// Returns false for the rest, which std::from_chars converts.
bool convertQuickly(const char* digits, const char* point, const char* mantissaEnd,
                    const char* exponentDigits, const char* exponentEnd, bool exponentNegative,
                    bool negative, double& value) {
    constexpr std::ptrdiff_t maxDigits = 15;
    if (mantissaEnd - digits > maxDigits + 1 || exponentEnd - exponentDigits > 3) return false;
    std::uint64_t mantissa = 0;
    int count = 0;
    for (const char* p = digits; p != mantissaEnd; ++p) {
        if (*p == '.') continue;
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++count;
    }
    if (count > maxDigits) return false;
    int exponent = 0;
    for (const char* p = exponentDigits; p != exponentEnd; ++p)
        exponent = exponent * 10 + (*p - '0');
    if (exponentNegative) exponent = -exponent;
    // digits after the point scale the integer down
    exponent -= point == mantissaEnd ? 0 : static_cast<int>(mantissaEnd - point - 1);
    if (exponent < -maxExactPowerOfTen || exponent > maxExactPowerOfTen) return false;
    const auto magnitude = static_cast<double>(mantissa);
    const double result = exponent >= 0 ? magnitude * exactPowersOfTen[exponent]
                                        : magnitude / exactPowersOfTen[-exponent];
    value = negative ? -result : result;
    return true;
}

// The quick way for the numbers a report is made of ("12.34", "-0.5",
// "100"): it finds the number's parts in a window of 16 bytes at once,
// without a branch per character, and takes the rest to the general way
// below. The window is classified into bit masks, bit i for byte i.
constexpr int windowSize = 16;

struct WindowClasses {
    std::uint32_t space;
    std::uint32_t digit;
    std::uint32_t point;
    std::uint32_t sign;
};

#if defined(__SSE2__)
WindowClasses classify(const char* window) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(window));
    const auto is = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    // Signed comparisons: the characters sought are all below 128, and a
    // byte from 128 up compares as negative, so as none of them.
    const auto between = [&](char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    const auto mask = [](__m128i m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); };
    return {mask(_mm_or_si128(is(' '), between('\t', '\r'))), mask(between('0', '9')), mask(is('.')),
            mask(_mm_or_si128(is('+'), is('-')))};
}
#else
WindowClasses classify(const char* window) {
    WindowClasses classes{};
    for (int i = 0; i < windowSize; ++i) {
        const char c = window[i];
        classes.space |= std::uint32_t{isReportSpace(c)} << i;
        classes.digit |= std::uint32_t{isDigit(c)} << i;
        classes.point |= std::uint32_t{c == '.'} << i;
        classes.sign |= std::uint32_t{c == '+' || c == '-'} << i;
    }
    return classes;
}
#endif

// The value of the first `count` (0 to 8) of the eight digits at `digits`,
// three multiplications for all of them: neighbouring digits are joined
// into pairs, pairs into fours, fours into the eight.
std::uint64_t digitsValue(const char* digits, int count) {
    std::uint64_t word;
    std::memcpy(&word, digits, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    word &= 0x0f0f0f0f0f0f0f0f;
    // the digits to the top, zeros (leading zeros) below; in two steps, as a
    // shift by 64 is undefined
    const int shift = 32 - 4 * count;
    word = word << shift << shift;
    word = (word * 10 + (word >> 8)) & 0x00ff00ff00ff00ff;
    word = (word * 100 + (word >> 16)) & 0x0000ffff0000ffff;
    return (word * 10000 + (word >> 32)) & 0xffffffff;
}

constexpr std::uint64_t integerPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};

// White space, a sign, up to eight digits, a point and up to eight digits,
// and no exponent, all within the window: sets `length` to the characters
// taken and returns true; false for anything else. `text` has windowRoom
// readable bytes.
constexpr std::ptrdiff_t windowRoom = windowSize + 8;

bool scanPlainNumber(const char* text, std::ptrdiff_t& length, double& value) {
    const WindowClasses classes = classify(text);
    constexpr std::uint32_t windowEnd = std::uint32_t{1} << windowSize;
    const std::uint32_t notDigit = ~classes.digit | windowEnd;
    const int start = std::countr_zero(~classes.space | windowEnd);
    const int signs = static_cast<int>((classes.sign >> start) & 1);
    const int integerStart = start + signs;
    const int integerDigits = std::countr_zero(notDigit >> integerStart);
    const int afterInteger = integerStart + integerDigits;
    const int fractionStart = afterInteger + static_cast<int>((classes.point >> afterInteger) & 1);
    // no point: the character after the integer is no digit, and this is 0
    const int fractionDigits = std::countr_zero(notDigit >> fractionStart);
    const int numberEnd = fractionStart + fractionDigits;
    if (numberEnd >= windowSize || integerDigits > 8 || fractionDigits > 8 ||
        integerDigits + fractionDigits == 0)
        return false;
    if (text[numberEnd] == 'e' || text[numberEnd] == 'E') return false;

    const std::uint64_t mantissa =
        digitsValue(text + integerStart, integerDigits) * integerPowersOfTen[fractionDigits] +
        digitsValue(text + fractionStart, fractionDigits);
    // The number ends inside the window, so with a point it has at most 15
    // digits: the mantissa is below 10^15 < 2^53, exact in a double, and so
    // is the power of ten, and one division is correctly rounded.
    const double magnitude = static_cast<double>(mantissa) / exactPowersOfTen[fractionDigits];
    value = signs != 0 && text[start] == '-' ? -magnitude : magnitude;
    length = numberEnd;
    return true;
}

}  // namespace

bool scanNumber(const char*& pos, const char* end, double& value) {
    {
        // Near the end the window is a copy, with zeros after the input's
        // bytes: a zero ends any number.
        const char* text = pos;
        char tail[windowRoom];
        if (end - pos < windowRoom) {
            std::memset(tail, 0, sizeof tail);
            if (pos != end) std::memcpy(tail, pos, static_cast<std::size_t>(end - pos));
            text = tail;
        }
        std::ptrdiff_t length = 0;
        if (scanPlainNumber(text, length, value)) {
            pos += length;
            return true;
        }
    }
    const char* p = pos;
    while (p != end && isReportSpace(*p)) ++p;

    const char* numberStart = p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digitsStart = p;
    p = skipDigits(p, end);
    bool anyDigit = p != digitsStart;
    const char* point = p;
    if (p != end && *p == '.') {
        const char* fraction = p + 1;
        p = skipDigits(fraction, end);
        anyDigit = anyDigit || p != fraction;
    }
    if (!anyDigit) return false;
    const char* mantissaEnd = p;

    const char* exponentDigits = nullptr;
    const char* exponentEnd = nullptr;
    bool exponentNegative = false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-')) {
            exponentNegative = *p == '-';
            ++p;
        }
        exponentDigits = p;
        p = skipDigits(p, end);
        exponentEnd = p;
        if (exponentEnd == exponentDigits) exponentDigits = nullptr;
    }

    // An e without digits adds nothing: an empty exponent.
    const char* exponentBegin = exponentDigits ? exponentDigits : p;
    if (convertQuickly(digitsStart, point, mantissaEnd, exponentBegin,
                       exponentDigits ? exponentEnd : p, exponentNegative, negative, value)) {
        pos = p;
        return true;
    }
    // std::from_chars takes no leading plus.
    const char* convertFrom = *numberStart == '+' ? numberStart + 1 : numberStart;
    const char* convertTo = exponentDigits ? exponentEnd : mantissaEnd;
    double result = 0.0;
    const auto [ptr, ec] = std::from_chars(convertFrom, convertTo, result);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        const std::int64_t magnitude =
            leadingDigitExponent(digitsStart, point, mantissaEnd) +
            (exponentDigits ? saturatedExponent(exponentDigits, exponentEnd, exponentNegative) : 0);
        result = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) result = -result;
    } else if (ec != std::errc{}) {
        return false;
    }
    value = result;
    pos = p;
    return true;
}

}  // namespace obsgrid
