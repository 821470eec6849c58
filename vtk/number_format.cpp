#include "vtk/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/avx512_lanes.h"
#include "common/powers_of_ten.h"
#include "common/processor_features.h"

namespace obsgrid {

namespace {

constexpr int significantDigits = 6;

// The first six significant digits of a positive finite value after half-up
// rounding of its 17-digit form, as an integer from 100000 to 999999, and
// the decimal exponent of the first one.
struct RoundedDecimal {
    std::uint32_t digits;
    int exponent;
};

// "00" to "99", for the last two digits of an exponent.
constexpr char twoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The six digits as text, in the byte order of memory, in a word (then two
// zero bytes), and how many are left once trailing zeros are dropped. Built
// in a register and stored whole: a word loaded back from bytes just stored
// one by one would stall the processor.
struct SixDigits {
    std::uint64_t text;
    int kept;
};

constexpr bool littleEndian = std::endian::native == std::endian::little;

// "000" to "999", each in four bytes (the fourth zero): the six digits are
// two of them, looked up at once.
constexpr auto threeDigits = [] {
    std::array<std::array<char, 4>, 1000> table{};
    for (int n = 0; n < 1000; ++n)
        table[n] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                    static_cast<char>('0' + n % 10), '\0'};
    return table;
}();

std::uint64_t threeDigitsAt(std::uint32_t n) {
    std::uint32_t text;
    std::memcpy(&text, threeDigits[n].data(), 4);
    return text;
}

// The quotient by 1000 is a multiplication by 2^32 / 1000 rounded up and a
// shift: the excess, below 1.7e-4 for numbers below 10^6, never reaches the
// next integer, as the fraction is at most 0.999.
constexpr std::uint64_t thousandthTimes2To32 = 4294968;

SixDigits spell(std::uint32_t digits) {
    const auto high =
        static_cast<std::uint32_t>((std::uint64_t{digits} * thousandthTimes2To32) >> 32);
    const std::uint32_t low = digits - high * 1000;
    constexpr std::uint64_t allZeros = 0x303030303030;  // the '0' of every digit
    if constexpr (littleEndian) {
        const std::uint64_t text = threeDigitsAt(high) | threeDigitsAt(low) << 24;
        // The last digit that is not '0' is the highest byte left nonzero.
        return {text, (63 - std::countl_zero(text ^ allZeros)) / 8 + 1};
    } else {
        const std::uint64_t text = threeDigitsAt(high) << 32 | threeDigitsAt(low) << 8;
        return {text, 8 - std::countr_zero(text ^ (allZeros << 16)) / 8};
    }
}

// The digits with a point after the first `integerDigits` (1 to 6) of them.
std::uint64_t withPoint(std::uint64_t text, int integerDigits) {
    const int bits = 8 * integerDigits;
    if constexpr (littleEndian) {
        const std::uint64_t integerPart = text & ((std::uint64_t{1} << bits) - 1);
        return integerPart | std::uint64_t{'.'} << bits | (text ^ integerPart) << 8;
    } else {
        const std::uint64_t integerPart = text & ~(~std::uint64_t{0} >> bits);
        return integerPart | std::uint64_t{'.'} << (56 - bits) | (text ^ integerPart) >> 8;
    }
}

// The exact way, through the value's 17 significant digits.
RoundedDecimal roundThroughSeventeenDigits(double magnitude) {
    // "d.dddddddddddddddde[+-]ddd": 17 significant digits
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16);
    const char* e = result.ptr - 1;
    while (*e != 'e') --e;

    RoundedDecimal r{};
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, result.ptr, r.exponent);
    r.digits = static_cast<std::uint32_t>(text[0] - '0');
    for (int i = 2; i <= significantDigits; ++i)
        r.digits = r.digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (text[significantDigits + 1] >= '5' && ++r.digits == 1000000) {
        r.digits = 100000;
        ++r.exponent;
    }
    return r;
}

// floor(binaryExponent x log10(2)) in integers, exact for |binaryExponent|
// below 1100: the decimal exponent of a value with that binary exponent, or
// one less.
constexpr int log10Of2Times2To18 = 78913;
constexpr int decimalExponentGuess(int binaryExponent) {
    return (binaryExponent * log10Of2Times2To18) >> 18;
}

// Decimal exponents whose scale factor is an exact power of ten.
bool hasExactScale(int exponent) {
    const int k = significantDigits - 1 - exponent;
    return k >= -maxExactPowerOfTen && k <= maxExactPowerOfTen;
}

// The value scaled to have six digits before the point, by one correctly
// rounded multiplication or division (relative error at most 2^-53).
double scaleToSixDigits(double magnitude, int exponent) {
    const int k = significantDigits - 1 - exponent;
    return k >= 0 ? magnitude * exactPowersOfTen[k] : magnitude / exactPowersOfTen[-k];
}

// The same result in double arithmetic, for values of moderate exponent:
// the scaled value is off by less than 1e-9, so rounding it half up is
// exact unless it lies close to a half. There the seventeen digits decide
// (a 4 followed by nine 9s may round up to a 5), and this gives up.
bool roundQuickly(double magnitude, RoundedDecimal& r) {
    // Subnormals read as the smallest binary exponent: out of range anyway.
    const int binaryExponent =
        static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
    int exponent = decimalExponentGuess(binaryExponent);
    if (!hasExactScale(exponent)) return false;
    double scaled = scaleToSixDigits(magnitude, exponent);
    if (scaled >= 1e6) {
        ++exponent;
        if (!hasExactScale(exponent)) return false;
        scaled = scaleToSixDigits(magnitude, exponent);
    }
    auto digits = static_cast<std::uint32_t>(scaled);  // scaled is positive: this is its floor
    const double fraction = scaled - static_cast<double>(digits);
    if (std::fabs(fraction - 0.5) < 1e-6) return false;
    if (fraction > 0.5) ++digits;
    if (digits >= 1000000) {
        digits /= 10;
        ++exponent;
    }
    r.digits = digits;
    r.exponent = exponent;
    return true;
}

RoundedDecimal roundToSixDigits(double magnitude) {
    RoundedDecimal r{};
    if (roundQuickly(magnitude, r)) return r;
    return roundThroughSeventeenDigits(magnitude);
}

// Fixed notation of the spelled digits, exponent -4 to 5. Whole words are
// stored: what lies past the returned end is scratch.
inline char* writeFixedDigits(char* out, const SixDigits& six, int exponent) {
    if (exponent >= 0) {
        const int integerDigits = exponent + 1;
        const std::uint64_t text = withPoint(six.text, integerDigits);
        std::memcpy(out, &text, 8);
        return out + (six.kept <= integerDigits ? integerDigits : six.kept + 1);
    }
    // 0.000ddd: the leading zeros, then the digits
    constexpr char leadingZeros[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(out, leadingZeros, 8);
    out += 1 - exponent;
    std::memcpy(out, &six.text, 8);
    return out + six.kept;
}

inline char* writeFixed(char* out, const RoundedDecimal& r) {
    return writeFixedDigits(out, spell(r.digits), r.exponent);
}

char* writeExponential(char* out, const RoundedDecimal& r) {
    const SixDigits six = spell(r.digits);
    char text[8];
    std::memcpy(text, &six.text, 8);
    *out++ = text[0];
    if (six.kept > 1) {
        *out++ = '.';
        std::memcpy(out, text + 1, six.kept - 1);
        out += six.kept - 1;
    }
    *out++ = 'e';
    int exponent = r.exponent;
    *out++ = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    *out++ = static_cast<char>('0' + exponent / 100);
    std::memcpy(out, twoDigits + 2 * (exponent % 100), 2);
    return out + 2;
}

// The float path works on the floats from 2^-13 (about 1.2e-4) up to 1e6,
// of binary exponents -13 to 19. Such a float is m x 2^-shift with m below
// 2^24 and shift = 23 - binary exponent, from 4 to 36. Within one binary
// exponent the decimal exponent takes one of two values, and which one is
// decided by the scaled mantissa alone: all the scaling comes from this
// table.
constexpr int firstFloatBinade = -13;
// The float path's range as one comparison of the magnitude's bits.
constexpr std::uint32_t floatPathStart = std::bit_cast<std::uint32_t>(0x1p-13f);
constexpr std::uint32_t floatPathEnd = std::bit_cast<std::uint32_t>(1e6f);
constexpr int lastFloatBinade = 19;

struct FloatBinade {
    // 10^k for the lower decimal exponent (six digits before the binary
    // point), and 10^(k - 1) for the upper one; at most 10^9, so m x 10^k
    // is exact in 64 bits
    std::uint64_t scale;
    std::uint64_t scaleAbove;
    // 10^6 x 2^shift: a mantissa scaled by `scale` to this or more has the
    // upper decimal exponent
    std::uint64_t upperFrom;
    int exponent;  // the lower decimal exponent
};

constexpr std::uint64_t integerPowerOfTen(int k) {
    std::uint64_t p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

constexpr auto floatBinades = [] {
    std::array<FloatBinade, lastFloatBinade - firstFloatBinade + 1> table{};
    for (int binaryExponent = firstFloatBinade; binaryExponent <= lastFloatBinade;
         ++binaryExponent) {
        const int exponent = decimalExponentGuess(binaryExponent);
        const int k = significantDigits - 1 - exponent;
        // From 2^19 the values have exponent 5 at most (1e6 is out of range).
        table[binaryExponent - firstFloatBinade] = {
            integerPowerOfTen(k), k > 0 ? integerPowerOfTen(k - 1) : 0,
            std::uint64_t{1000000} << (23 - binaryExponent), exponent};
    }
    return table;
}();

// A float from 2^-13 up to 1e6, given by the bits of its magnitude, rounded
// in integers alone: m x 10^k is exact, and so are the six digits and the
// remainder below them; the exact value decides, not an estimate. It
// decides as the rule does (half up of the 17-digit form): a remainder is a
// multiple of 2^-shift, at least 2^-36 of a unit from a half unless on it,
// so its 17-digit form, off by at most about 10^-11 of a unit, lies on the
// same side of the half. (Below 2^-13 that is no longer so, and the double
// path takes the values.)
bool roundFloatInFixedRange(std::uint32_t bits, RoundedDecimal& r) {
    const int biasedExponent = static_cast<int>(bits >> 23);
    const FloatBinade& binade = floatBinades[biasedExponent - 127 - firstFloatBinade];
    const std::uint64_t m = (bits & 0x7fffff) | 0x800000;
    const int shift = 150 - biasedExponent;
    // Both products at once: the second does not wait for the comparison.
    const std::uint64_t lower = m * binade.scale;
    const std::uint64_t upper = m * binade.scaleAbove;
    const bool up = lower >= binade.upperFrom;
    const std::uint64_t scaled = up ? upper : lower;

    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    // half up: adding half a unit carries into the digits exactly when the
    // remainder is half a unit or more
    const auto digits = static_cast<std::uint32_t>((scaled + half) >> shift);
    const bool carry = digits == 1000000;
    r.digits = carry ? 100000 : digits;
    r.exponent = binade.exponent + up + carry;
    // from 2^-13 (1.2e-4) up the exponent is -4 or more; 999999.5 rounds to 1e6
    return r.exponent < significantDigits;
}

}  // namespace

char* formatFloat(char* out, float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7fffffff;
    RoundedDecimal r{};
    if (magnitude - floatPathStart < floatPathEnd - floatPathStart &&
        roundFloatInFixedRange(magnitude, r)) {
        *out = '-';
        return writeFixed(out + (bits >> 31), r);
    }
    return formatReal(out, value);
}

char* formatReal(char* out, double value) {
    if (value == 0.0) {
        *out = '0';
        return out + 1;
    }
    *out = '-';
    out += std::signbit(value);
    const double magnitude = std::fabs(value);
    const RoundedDecimal r = roundToSixDigits(magnitude);
    const bool fixed = r.exponent >= -4 && r.exponent < significantDigits;
    return fixed ? writeFixed(out, r) : writeExponential(out, r);
}

namespace {

// What follows a value in a line of values: a blank, and the line's tail
// and a line end after the line's last value.
struct LineBreaker {
    std::size_t perLine;
    std::string_view tail;
    std::size_t inLine = 0;

    // counts one value written: whether it ends its line
    bool endsLine() {
        if (++inLine != perLine) return false;
        inLine = 0;
        return true;
    }
    char* after(char* out) {
        *out++ = ' ';
        if (endsLine()) out = lineEnd(out);
        return out;
    }
    char* lineEnd(char* out) const {
        for (const char c : tail) *out++ = c;
        *out++ = '\n';
        return out;
    }
    // The blank and what ends a line, as the bytes of a word from its low
    // end, and their count.
    std::uint64_t endWord() const {
        std::uint64_t word = ' ';
        for (std::size_t k = 0; k < tail.size(); ++k)
            word |= std::uint64_t{static_cast<unsigned char>(tail[k])} << (8 * (k + 1));
        return word | std::uint64_t{'\n'} << (8 * (tail.size() + 1));
    }
    std::uint64_t endLength() const { return tail.size() + 2; }
    // Which of the next eight values end their lines, bit k for the k-th.
    unsigned endsAmongNextEight() {
        unsigned ends = 0;
        for (unsigned k = 0; k < 8; ++k) ends |= unsigned{endsLine()} << k;
        return ends;
    }
};

char* formatFloatLinesOneByOne(char* out, std::span<const float> values, LineBreaker& lines) {
    for (const float value : values) out = lines.after(formatFloat(out, value));
    return out;
}

#if OBSGRID_VECTOR_DISPATCH
// g++ 12 takes the undefined start value inside its own AVX-512 headers for
// an uninitialised variable.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

using avx512::all;

// The three digits of each lane's n, below 1000, as text in its low three
// bytes: each digit by a multiplication and a shift, exact below 1000.
[[OBSGRID_AVX512]] inline __m512i threeDigitText(__m512i n) {
    const __m512i hundreds = _mm512_srli_epi64(_mm512_mul_epu32(n, all<5243>()), 19);
    const __m512i rest = _mm512_sub_epi64(n, _mm512_mul_epu32(hundreds, all<100>()));
    const __m512i tens = _mm512_srli_epi64(_mm512_mul_epu32(rest, all<103>()), 10);
    const __m512i units = _mm512_sub_epi64(rest, _mm512_mul_epu32(tens, all<10>()));
    const __m512i text = _mm512_or_si512(
        hundreds, _mm512_or_si512(_mm512_slli_epi64(tens, 8), _mm512_slli_epi64(units, 16)));
    return _mm512_add_epi64(text, all<0x303030>());
}

// formatFloat's float path for eight values at once, in 64-bit lanes of
// AVX-512 registers, with the same integer arithmetic step by step; only
// placing the point and the digits is left to each value. A value outside
// the path's range takes formatFloat.
[[OBSGRID_AVX512]] char* formatFloatLinesWithAvx512(char* out, std::span<const float> values,
                                                    LineBreaker& lines) {
    // 10^0 to 10^9 by index, and 0 at index 15 for the scale above 10^0
    const __m512i powersLow = _mm512_setr_epi64(1, 10, 100, 1000, 10000, 100000, 1000000, 10000000);
    const __m512i powersHigh = _mm512_setr_epi64(100000000, 1000000000, 0, 0, 0, 0, 0, 0);
    // A text of the path is at most 12 bytes ("-0.000123457"): with a blank,
    // the tail and a line end it still fits the two words of its lane.
    const __m512i endWord = _mm512_set1_epi64(static_cast<long long>(lines.endWord()));
    const __m512i endLength = _mm512_set1_epi64(static_cast<long long>(lines.endLength()));
    std::size_t i = 0;
    for (; i + 8 <= values.size(); i += 8) {
        const __m512i bits = _mm512_cvtepu32_epi64(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.data() + i)));
        const __m512i magnitude = _mm512_and_si512(bits, all<0x7fffffff>());
        const __mmask8 inRange =
            _mm512_cmplt_epu64_mask(_mm512_sub_epi64(magnitude, all<floatPathStart>()),
                                    all<floatPathEnd - floatPathStart>());
        // Lanes outside the range compute nonsense, never used; the shifts
        // stay within 0 to 63 for them as the exponent is masked to 0 to 255.
        const __m512i biased = _mm512_srli_epi64(magnitude, 23);
        const __m512i binary = _mm512_sub_epi64(biased, all<127>());
        // decimalExponentGuess: floor(binary x log10(2)), an arithmetic shift
        const __m512i lowerExponent =
            _mm512_srai_epi64(_mm512_mul_epi32(binary, all<log10Of2Times2To18>()), 18);
        const __m512i k = _mm512_sub_epi64(all<significantDigits - 1>(), lowerExponent);
        const __m512i scale = _mm512_permutex2var_epi64(powersLow, k, powersHigh);
        const __m512i scaleAbove = _mm512_permutex2var_epi64(
            powersLow, _mm512_and_si512(_mm512_sub_epi64(k, all<1>()), all<15>()), powersHigh);
        const __m512i shift = _mm512_and_si512(_mm512_sub_epi64(all<150>(), biased), all<63>());
        const __m512i upperFrom = _mm512_sllv_epi64(all<1000000>(), shift);
        const __m512i m =
            _mm512_or_si512(_mm512_and_si512(magnitude, all<0x7fffff>()), all<0x800000>());
        const __m512i lower = _mm512_mul_epu32(m, scale);
        const __m512i upper = _mm512_mul_epu32(m, scaleAbove);
        const __mmask8 up = _mm512_cmpge_epu64_mask(lower, upperFrom);
        const __m512i scaled = _mm512_mask_blend_epi64(up, lower, upper);
        const __m512i half = _mm512_sllv_epi64(all<1>(), _mm512_sub_epi64(shift, all<1>()));
        __m512i digits = _mm512_srlv_epi64(_mm512_add_epi64(scaled, half), shift);
        const __mmask8 carry = _mm512_cmpeq_epu64_mask(digits, all<1000000>());
        digits = _mm512_mask_mov_epi64(digits, carry, all<100000>());
        __m512i exponent = _mm512_mask_add_epi64(lowerExponent, up, lowerExponent, all<1>());
        exponent = _mm512_mask_add_epi64(exponent, carry, exponent, all<1>());
        const __mmask8 fixed =
            inRange & _mm512_cmplt_epi64_mask(exponent, all<significantDigits>());

        // spell: the two halves of three digits, into the text word
        const __m512i upperThree =
            _mm512_srli_epi64(_mm512_mul_epu32(digits, all<thousandthTimes2To32>()), 32);
        const __m512i lowerThree =
            _mm512_sub_epi64(digits, _mm512_mul_epu32(upperThree, all<1000>()));
        const __m512i text = _mm512_or_si512(threeDigitText(upperThree),
                                             _mm512_slli_epi64(threeDigitText(lowerThree), 24));
        const __m512i lastNonZero = _mm512_sub_epi64(
            all<63>(), _mm512_lzcnt_epi64(_mm512_xor_si512(text, all<0x303030303030>())));
        const __m512i kept = _mm512_add_epi64(_mm512_srli_epi64(lastNonZero, 3), all<1>());

        // The text as writeFixedDigits lays it out, in two words (low, high)
        // and its length. From exponent 0 up: the integer digits, the point,
        // the rest, so `kept` digits with the point where they reach past it.
        const __m512i integerBits = _mm512_slli_epi64(_mm512_add_epi64(exponent, all<1>()), 3);
        const __m512i integerPart = _mm512_and_si512(
            text, _mm512_sub_epi64(_mm512_sllv_epi64(all<1>(), integerBits), all<1>()));
        const __m512i pointed = _mm512_or_si512(
            _mm512_or_si512(integerPart, _mm512_sllv_epi64(all<'.'>(), integerBits)),
            _mm512_slli_epi64(_mm512_xor_si512(text, integerPart), 8));
        const __m512i integerDigits = _mm512_srli_epi64(integerBits, 3);
        const __m512i pointedLength = _mm512_mask_add_epi64(
            integerDigits, _mm512_cmpgt_epi64_mask(kept, integerDigits), kept, all<1>());
        // Below exponent 0: "0.", zeros, then the digits from byte 1 - exponent.
        const __m512i zerosBits = _mm512_slli_epi64(_mm512_sub_epi64(all<1>(), exponent), 3);
        const __m512i leading =
            _mm512_and_si512(all<0x303030303030'2e30>(),
                             _mm512_sub_epi64(_mm512_sllv_epi64(all<1>(), zerosBits), all<1>()));
        const __m512i smallLow = _mm512_or_si512(leading, _mm512_sllv_epi64(text, zerosBits));
        const __m512i smallHigh = _mm512_srlv_epi64(text, _mm512_sub_epi64(all<64>(), zerosBits));
        const __mmask8 small = _mm512_cmplt_epi64_mask(exponent, _mm512_setzero_si512());
        __m512i low = _mm512_mask_blend_epi64(small, pointed, smallLow);
        __m512i high = _mm512_maskz_mov_epi64(small, smallHigh);
        __m512i length = _mm512_mask_blend_epi64(
            small, pointedLength, _mm512_add_epi64(_mm512_srli_epi64(zerosBits, 3), kept));
        // Zero of either sign is "0".
        const __mmask8 zero = _mm512_cmpeq_epu64_mask(magnitude, _mm512_setzero_si512());
        low = _mm512_mask_mov_epi64(low, zero, all<'0'>());
        length = _mm512_mask_mov_epi64(length, zero, all<1>());
        // A minus sign before the rest, all moved up a byte.
        const __mmask8 negative = _mm512_test_epi64_mask(bits, all<0x80000000>()) & ~zero;
        high = _mm512_mask_or_epi64(high, negative, _mm512_slli_epi64(high, 8),
                                    _mm512_srli_epi64(low, 56));
        low = _mm512_mask_or_epi64(low, negative, _mm512_slli_epi64(low, 8), all<'-'>());
        length = _mm512_mask_add_epi64(length, negative, length, all<1>());
        // What lies past the length is scratch (the spelled zeros): cleared,
        // then the blank after it, and a line end where the value ends its
        // line. Shifts by 64 or more give 0, so each word takes its part.
        const __mmask8 lineEnds = lines.endsAmongNextEight();
        const __m512i after = _mm512_mask_mov_epi64(all<' '>(), lineEnds, endWord);
        const __m512i afterBits = _mm512_slli_epi64(length, 3);
        low = _mm512_and_si512(low,
                               _mm512_sub_epi64(_mm512_sllv_epi64(all<1>(), afterBits), all<1>()));
        const __m512i highBits =
            _mm512_max_epi64(_mm512_sub_epi64(afterBits, all<64>()), _mm512_setzero_si512());
        high = _mm512_and_si512(high,
                                _mm512_sub_epi64(_mm512_sllv_epi64(all<1>(), highBits), all<1>()));
        low = _mm512_or_si512(low, _mm512_sllv_epi64(after, afterBits));
        high = _mm512_or_si512(
            high,
            _mm512_or_si512(_mm512_sllv_epi64(after, _mm512_sub_epi64(afterBits, all<64>())),
                            _mm512_srlv_epi64(after, _mm512_sub_epi64(all<64>(), afterBits))));
        length = _mm512_add_epi64(length, _mm512_mask_mov_epi64(all<1>(), lineEnds, endLength));

        const unsigned ready = fixed | zero;
        if (ready == 0xff) {
            // Each text goes where the ones before it end (the sums of
            // their lengths), in two scatters instead of sixteen stores, each
            // waiting for the text before to be placed: the second words
            // first, where a text has more than eight bytes, then the first
            // words. A scatter writes its lanes in order, so each text's
            // first word overwrites the scratch that the text before it left.
            const __m512i none = _mm512_setzero_si512();
            __m512i ends = _mm512_add_epi64(length, _mm512_alignr_epi64(length, none, 7));
            ends = _mm512_add_epi64(ends, _mm512_alignr_epi64(ends, none, 6));
            ends = _mm512_add_epi64(ends, _mm512_alignr_epi64(ends, none, 4));
            const __m512i starts = _mm512_sub_epi64(ends, length);
            _mm512_mask_i64scatter_epi64(out + 8, _mm512_cmpgt_epu64_mask(length, all<8>()), starts,
                                         high, 1);
            _mm512_i64scatter_epi64(out, starts, low, 1);
            out += _mm512_cvtsi512_si32(_mm512_permutexvar_epi64(all<7>(), ends));
            continue;
        }
        alignas(64) std::uint64_t lows[8], highs[8], lengths[8];
        _mm512_store_si512(lows, low);
        _mm512_store_si512(highs, high);
        _mm512_store_si512(lengths, length);
        for (std::size_t l = 0; l < 8; ++l) {
            if ((ready >> l & 1) != 0) {
                std::memcpy(out, &lows[l], 8);
                std::memcpy(out + 8, &highs[l], 8);
                out += lengths[l];
            } else {
                out = formatFloat(out, values[i + l]);
                *out++ = ' ';
                if ((lineEnds >> l & 1) != 0) out = lines.lineEnd(out);
            }
        }
    }
    return formatFloatLinesOneByOne(out, values.subspan(i), lines);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace

char* formatFloatLines(char* out, std::span<const float> values, std::size_t perLine,
                       std::string_view lineTail) {
    LineBreaker lines{perLine, lineTail.substr(0, maxLineTail)};
#if OBSGRID_VECTOR_DISPATCH
    if constexpr (std::endian::native == std::endian::little)
        if (vectorSupport().x86_64_v4) return formatFloatLinesWithAvx512(out, values, lines);
#endif
    return formatFloatLinesOneByOne(out, values, lines);
}

}  // namespace obsgrid
