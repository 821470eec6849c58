// Checks the day line's fast form against the one by one form, which reads
// any line: whatever the bytes, the fields are the same bit for bit.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/day_line.h"
#include "input/day_line_at_once.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void requireSame(const obsgrid::DayLineFields& a, const obsgrid::DayLineFields& b) {
    require(a.valuesRead == b.valuesRead);
    for (std::size_t k = 0; k < obsgrid::fieldCount; ++k) {
        require(std::bit_cast<std::uint64_t>(a.values[k]) ==
                std::bit_cast<std::uint64_t>(b.values[k]));
        require(a.flags[k] == b.flags[k]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const obsgrid::DayLineFields slow = obsgrid::convertDayLineOneByOne(line);
    requireSame(obsgrid::convertDayLine(line), slow);
    obsgrid::DayLineFields fast;
    if (obsgrid::convertDayLineAtOnce(line, fast)) requireSame(fast, slow);
    return 0;
}
