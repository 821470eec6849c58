// Checks the day line's fast form against the one by one form, which reads
// any line: whatever the bytes, the fields are the same bit for bit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "day_line_fields.h"
#include "input/day_line.h"
#include "input/day_line_at_once.h"

namespace {

void requireSame(const obsgrid::DayLineFields& got, const obsgrid::DayLineFields& expected,
                 std::string_view line) {
    const std::string difference = obsgrid::testing::firstDifference(got, expected);
    if (difference.empty()) return;
    std::fprintf(stderr, "\"%.*s\": %s\n", static_cast<int>(line.size()), line.data(),
                 difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const obsgrid::DayLineFields slow = obsgrid::convertDayLineOneByOne(line);
    requireSame(obsgrid::convertDayLine(line), slow, line);
    obsgrid::DayLineFields fast;
    if (obsgrid::convertDayLineAtOnce(line, fast)) requireSame(fast, slow, line);
    return 0;
}
