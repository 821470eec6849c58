/*
 * Converts one day line into its values and flags, trying the AVX-512 conversion first and falling
 * back to reading item after item, which gives the same fields.
 */
#include "input/day_line.h"

#include "input/day_line_at_once.h"
#include "input/number_scanner.h"

namespace obsgrid {

namespace {

// The day number: optional sign and any run of digits, however long.
bool skipDayNumber(const char*& pos, const char* end) {
    const char* p = pos;
    while (p != end && isReportSpace(*p)) ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    const char* digits = p;
    while (p != end && *p >= '0' && *p <= '9') ++p;
    // A sign with no digits after it is no day number; `pos` is left where it was.
    if (p == digits) return false;
    pos = p;
    return true;
}

}  // namespace

DayLineFields convertDayLineOneByOne(std::string_view line) {
    DayLineFields fields;
    const char* p = line.data();
    const char* const end = p + line.size();
    if (!skipDayNumber(p, end)) return fields;
    for (std::size_t k = 0; k < fieldCount; ++k) {
        if (!scanNumber(p, end, fields.values[k])) return fields;
        fields.valuesRead = k + 1;
        // A line that ends right after a value leaves that value's flag '\0'.
        if (p == end) return fields;
        fields.flags[k] = *p++;
    }
    return fields;
}

DayLineFields convertDayLine(std::string_view line) {
    DayLineFields fields;
    if (convertDayLineAtOnce(line, fields)) return fields;
    // A fresh conversion, since the faster form may have partly written its `fields` before
    // refusing the line.
    return convertDayLineOneByOne(line);
}

}  // namespace obsgrid
