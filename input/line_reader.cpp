#include "input/line_reader.h"

#include <algorithm>
#include <cstring>

namespace obsgrid {

namespace {

constexpr int endOfFileByte = 26;
constexpr int endOfInput = TextIn::endOfInput;

// The end of a line that stops at the end of the input or at a byte 26.
LineResult endedLine(const LineBuffer& line) {
    if (line.length == 0) return LineResult::endOfInput;
    return line.length > maxLineLength ? LineResult::tooLong : LineResult::line;
}

// The line feed seen: the line's end, the line feed taken unless the line is
// too long.
LineResult lineFeed(TextIn& in, LineBuffer& line) {
    std::size_t length = line.length;
    if (length > 0 && line.chars[length - 1] == '\r') --length;
    // A line too long keeps its line end for skipRestOfLine to find.
    if (length > maxLineLength) return LineResult::tooLong;
    in.take(1);
    line.length = length;
    return LineResult::line;
}

}  // namespace

LineResult readLine(TextIn& in, LineBuffer& line) {
    line.length = 0;
    for (;;) {
        // A byte 26 is left in place, so every later read meets the end again.
        const int c = in.peek();
        if (c == endOfInput || c == endOfFileByte) return endedLine(line);
        if (c == '\n') return lineFeed(in, line);
        if (line.length == line.chars.size()) return LineResult::tooLong;

        // The characters ready are searched for the line's end at once and
        // copied whole.
        const std::string_view ready = in.ready();
        const std::size_t room = line.chars.size() - line.length;
        std::size_t n = std::min(ready.size(), room);
        if (const void* feed = std::memchr(ready.data(), '\n', n))
            n = static_cast<std::size_t>(static_cast<const char*>(feed) - ready.data());
        if (const void* stop = std::memchr(ready.data(), endOfFileByte, n))
            n = static_cast<std::size_t>(static_cast<const char*>(stop) - ready.data());
        std::memcpy(line.chars.data() + line.length, ready.data(), n);
        line.length += n;
        in.take(n);
    }
}

std::size_t skipRestOfLine(TextIn& in, std::size_t limit) {
    std::size_t skipped = 0;
    bool carriageReturn = false;
    while (skipped < limit) {
        const int c = in.peek();
        if (c == endOfInput) break;
        in.take(1);
        if (c == endOfFileByte || c == '\n') break;
        carriageReturn = c == '\r';
        ++skipped;
    }
    return carriageReturn && skipped < limit ? skipped - 1 : skipped;
}

}  // namespace obsgrid
