#pragma once

#include <string_view>

#include "input/day_line.h"

namespace obsgrid {

// convertDayLine for the day lines reports are made of, eight values at a
// time where the processor has AVX-512: blanks between the words, each word
// the day number or a value with at most one flag character after it, and
// no value's word longer than seven bytes (sign and flag included), so that
// the blank after it lies within the eight bytes each is read in. The
// values are worked out as one by one, so the fields are the same bit for
// bit. Returns false, `fields` then partly written, for a line it does not
// take: tabs or other control characters, exponents, longer words, words
// that are no number or more than a value and its flag, lines of more than
// 248 characters, or a processor without AVX-512.
bool convertDayLineAtOnce(std::string_view line, DayLineFields& fields);

}  // namespace obsgrid
