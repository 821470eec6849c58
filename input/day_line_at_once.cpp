#include "input/day_line_at_once.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "common/avx512_lanes.h"
#include "common/processor_features.h"

namespace obsgrid {

#if OBSGRID_VECTOR_DISPATCH

namespace {

using avx512::all;

// g++ 12 takes the undefined start value inside its own AVX-512 headers for
// an uninitialised variable.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

constexpr std::size_t blockCount = 4;
constexpr std::size_t longestLine = 64 * blockCount - 8;  // so that each word's eight bytes fit

constexpr std::uint64_t everyByte(std::uint8_t b) { return 0x0101010101010101u * b; }

// The line in whole blocks of 64 bytes, blanks after it, in registers:
// each word's first eight bytes lie within them.
struct Blocks {
    __m512i held[blockCount];
};

// The blocks, bit i set where byte i starts a word (a run of bytes from '!'
// up, 128 up included). False where a byte below the blank (a tab, say)
// would make the line read otherwise.
[[OBSGRID_AVX512]] bool loadAndFindWords(std::string_view line, Blocks& blocks,
                                         std::uint64_t (&starts)[blockCount]) {
    const __m512i blanks = _mm512_set1_epi8(' ');
    __mmask64 controls = 0;
    std::uint64_t previousInWord = 0;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const std::size_t from = 64 * b;
        __m512i bytes = blanks;
        if (from < line.size()) {
            const std::size_t left = line.size() - from;
            const __mmask64 inLine = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
            // no byte past the line's end is read: masked, it cannot fault
            bytes = _mm512_mask_loadu_epi8(blanks, inLine, line.data() + from);
        }
        blocks.held[b] = bytes;
        controls |= _mm512_cmplt_epu8_mask(bytes, blanks);
        const std::uint64_t inWord = ~_mm512_cmple_epu8_mask(bytes, blanks);
        starts[b] = inWord & ~(inWord << 1 | previousInWord);
        previousInWord = inWord >> 63;
    }
    return controls == 0;
}

// The same in each lane, the bytes' high bits given: the index of the byte
// of the lowest (a number far past 8 where there is none).
[[OBSGRID_AVX512]] inline __m512i lowestByte(__m512i highBits) {
    const __m512i lowest =
        _mm512_and_si512(highBits, _mm512_sub_epi64(_mm512_setzero_si512(), highBits));
    return _mm512_srli_epi64(_mm512_sub_epi64(all<63>(), _mm512_lzcnt_epi64(lowest)), 3);
}

[[OBSGRID_AVX512]] inline __m512i notDigits(__m512i text) {
    return _mm512_and_si512(_mm512_or_si512(_mm512_add_epi64(text, all<everyByte(0x46)>()),
                                            _mm512_sub_epi64(text, all<everyByte(0x30)>())),
                            all<everyByte(0x80)>());
}

// The byte at each lane's `index` (0 past the lane's eight).
[[OBSGRID_AVX512]] inline __m512i byteAt(__m512i text, __m512i index) {
    return _mm512_and_si512(_mm512_srlv_epi64(text, _mm512_slli_epi64(index, 3)), all<0xff>());
}

// The eight bytes from each lane's `start` (below 248), taken from the
// blocks in registers: the two whole words of eight that hold them, shifted
// together.
[[OBSGRID_AVX512]] inline __m512i wholeWordsAt(const Blocks& blocks, __m512i index) {
    const __m512i low = _mm512_permutex2var_epi64(blocks.held[0], index, blocks.held[1]);
    const __m512i high = _mm512_permutex2var_epi64(blocks.held[2], index, blocks.held[3]);
    return _mm512_mask_blend_epi64(_mm512_cmpge_epu64_mask(index, all<16>()), low, high);
}

[[OBSGRID_AVX512]] inline __m512i wordsAt(const Blocks& blocks, __m512i start) {
    const __m512i index = _mm512_srli_epi64(start, 3);
    const __m512i shift = _mm512_slli_epi64(_mm512_and_si512(start, all<7>()), 3);
    const __m512i first = wholeWordsAt(blocks, index);
    const __m512i second = wholeWordsAt(blocks, _mm512_add_epi64(index, all<1>()));
    // a shift by 64 gives 0: a start on a whole word takes none of the next
    return _mm512_or_si512(_mm512_srlv_epi64(first, shift),
                           _mm512_sllv_epi64(second, _mm512_sub_epi64(all<64>(), shift)));
}

// Up to eight values of the line, from the words that start at `at`, each
// read in the eight bytes from its start: what convertDayLine's one by one
// conversion does to it, step by step, in the lanes. Returns the lanes it
// does not take.
[[OBSGRID_AVX512]] __mmask8 convertEight(const Blocks& blocks, std::size_t length,
                                         const std::uint8_t* at, __mmask8 lanes, double* values,
                                         char* flags) {
    const __m512i start =
        _mm512_cvtepu8_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    const __m512i word = wordsAt(blocks, start);
    const __m512i firstByte = _mm512_and_si512(word, all<0xff>());
    const __mmask8 negative = _mm512_cmpeq_epu64_mask(firstByte, all<'-'>());
    const __mmask8 sign = negative | _mm512_cmpeq_epu64_mask(firstByte, all<'+'>());
    // Past the sign, a byte that is neither digit nor blank comes in at the
    // top: each lane sees the word's first eight bytes, no more.
    const __m512i text =
        _mm512_mask_or_epi64(word, sign, _mm512_srli_epi64(word, 8), all<std::uint64_t{1} << 56>());

    // The integer digits, and a point right after them taken out.
    const __m512i integerNotDigits = notDigits(text);
    __mmask8 refused = _mm512_cmpeq_epu64_mask(integerNotDigits, _mm512_setzero_si512());
    const __m512i integerDigits = lowestByte(integerNotDigits);
    const __mmask8 point = _mm512_cmpeq_epu64_mask(byteAt(text, integerDigits), all<'.'>());
    const __m512i integerBytes = _mm512_sub_epi64(
        _mm512_sllv_epi64(all<1>(), _mm512_slli_epi64(integerDigits, 3)), all<1>());
    const __m512i digits =
        _mm512_mask_or_epi64(text, point, _mm512_and_si512(text, integerBytes),
                             _mm512_andnot_si512(integerBytes, _mm512_srli_epi64(text, 8)));
    const __m512i digitCount = lowestByte(notDigits(digits));
    refused |= _mm512_cmpeq_epu64_mask(digitCount, _mm512_setzero_si512());
    const __m512i end = _mm512_mask_add_epi64(digitCount, point, digitCount, all<1>());

    // The word is the number, or the number and its flag; an e would start
    // an exponent.
    const __m512i after = byteAt(text, end);
    refused |= _mm512_cmpeq_epu64_mask(_mm512_or_si512(after, all<0x20>()), all<'e'>());
    const __m512i blanks = _mm512_xor_si512(text, all<everyByte(' ')>());
    const __m512i wordEnd = lowestByte(
        _mm512_and_si512(_mm512_andnot_si512(blanks, _mm512_sub_epi64(blanks, all<everyByte(1)>())),
                         all<everyByte(0x80)>()));
    refused |= _mm512_cmpgt_epu64_mask(_mm512_sub_epi64(wordEnd, end), all<1>());

    // The digits as an integer: moved up to the top of the lane, the bytes
    // below are leading zeros; then pairs, fours, and the two fours.
    const __m512i digitValues =
        _mm512_sllv_epi64(_mm512_xor_si512(digits, all<everyByte('0')>()),
                          _mm512_sub_epi64(all<64>(), _mm512_slli_epi64(digitCount, 3)));
    const __m512i pairs = _mm512_maddubs_epi16(digitValues, all<0x010a010a010a010a>());
    const __m512i fours = _mm512_madd_epi16(pairs, all<0x0001006400010064>());
    const __m512i mantissa =
        _mm512_add_epi64(_mm512_mul_epu32(fours, all<10000>()), _mm512_srli_epi64(fours, 32));
    const __m512i fractionDigits = _mm512_maskz_sub_epi64(point, digitCount, integerDigits);
    const __m512d scale = _mm512_permutexvar_pd(
        fractionDigits, _mm512_setr_pd(1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7));
    const __m512d magnitude = _mm512_div_pd(_mm512_cvtepu64_pd(mantissa), scale);
    const __m512d value = _mm512_mask_xor_pd(magnitude, negative, magnitude, _mm512_set1_pd(-0.0));

    // The flag: the byte after the number, none where the line ends there.
    const __m512i numberEnd =
        _mm512_add_epi64(_mm512_mask_add_epi64(start, sign, start, all<1>()), end);
    const __mmask8 atLineEnd =
        _mm512_cmpeq_epu64_mask(numberEnd, _mm512_set1_epi64(static_cast<long long>(length)));
    const __m512i flag = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~atLineEnd), after);
    _mm512_mask_storeu_pd(values, lanes, value);
    _mm512_mask_cvtepi64_storeu_epi8(flags, lanes, flag);
    return refused & lanes;
}

[[OBSGRID_AVX512]] bool convertWithAvx512(std::string_view line, DayLineFields& fields) {
    if (line.size() > longestLine) return false;
    Blocks blocks;
    std::uint64_t startBits[blockCount];
    if (!loadAndFindWords(line, blocks, startBits)) return false;

    // Where the day and the 18 values start, in a list. Twelve places are
    // filled from each block whatever it holds, so that how many words it
    // has decides no branch (beyond twelve, rare, one by one).
    constexpr std::size_t wanted = fieldCount + 1;
    constexpr int filled = 12;
    // at most 18 before a block, and 64 from it
    std::uint8_t starts[wanted + 64 + filled] = {};
    std::size_t words = 0;
    for (std::size_t b = 0; b < blockCount && words < wanted; ++b) {
        std::uint64_t bits = startBits[b];
        const int count = std::popcount(bits);
        std::uint8_t* to = starts + words;
        for (int i = 0; i < filled; ++i, bits &= bits - 1)
            to[i] = static_cast<std::uint8_t>(64 * b + std::countr_zero(bits));
        for (int i = filled; i < count; ++i, bits &= bits - 1)
            to[i] = static_cast<std::uint8_t>(64 * b + std::countr_zero(bits));
        words += static_cast<std::size_t>(count);
    }
    if (words == 0) return true;  // no day number: nothing read

    // The day: a sign and one to seven digits, the whole word (a longer
    // day goes one by one).
    std::size_t day = starts[0];
    day += line[day] == '+' || line[day] == '-';
    std::size_t dayEnd = day;
    while (dayEnd < line.size() && dayEnd - day < 8 && line[dayEnd] >= '0' && line[dayEnd] <= '9')
        ++dayEnd;
    const std::size_t dayDigits = dayEnd - day;
    if (dayDigits == 0 || dayDigits == 8 || (dayEnd < line.size() && line[dayEnd] != ' '))
        return false;

    const std::size_t valueCount = std::min(words - 1, fieldCount);
    for (std::size_t k = 0; k < valueCount; k += 8) {
        const auto lanes =
            static_cast<__mmask8>((1u << std::min<std::size_t>(8, valueCount - k)) - 1);
        if (convertEight(blocks, line.size(), starts + 1 + k, lanes, fields.values.data() + k,
                         fields.flags.data() + k) != 0)
            return false;
    }
    fields.valuesRead = valueCount;
    return true;
}

#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

bool convertDayLineAtOnce(std::string_view line, DayLineFields& fields) {
    if constexpr (std::endian::native != std::endian::little) return false;
    return vectorSupport().x86_64_v4 && convertWithAvx512(line, fields);
}

#else

bool convertDayLineAtOnce(std::string_view, DayLineFields&) { return false; }

#endif

}  // namespace obsgrid
