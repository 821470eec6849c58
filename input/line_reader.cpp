#include "input/line_reader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace obsgrid {

namespace {

constexpr int endOfFileByte = 26;
using traits = std::char_traits<char>;

// The characters a stream buffer holds ready to read, reached through
// pointers to its protected members: a class derived from std::streambuf may
// form them, and they apply to any stream buffer.
struct ReadyCharacters : std::streambuf {
    static const char* next(std::streambuf& in) { return (in.*&ReadyCharacters::gptr)(); }
    static const char* end(std::streambuf& in) { return (in.*&ReadyCharacters::egptr)(); }
    static void consume(std::streambuf& in, std::size_t n) {
        (in.*&ReadyCharacters::gbump)(static_cast<int>(n));
    }
};

// The end of a line that stops at the end of the input or at a byte 26.
LineResult endedLine(const LineBuffer& line) {
    if (line.length == 0) return LineResult::endOfInput;
    return line.length > maxLineLength ? LineResult::tooLong : LineResult::line;
}

// The line feed seen: the line's end, the line feed taken unless the line is
// too long.
LineResult lineFeed(std::streambuf& in, LineBuffer& line) {
    std::size_t length = line.length;
    if (length > 0 && line.chars[length - 1] == '\r') --length;
    // A line too long keeps its line end for skipRestOfLine to find.
    if (length > maxLineLength) return LineResult::tooLong;
    in.sbumpc();
    line.length = length;
    return LineResult::line;
}

}  // namespace

LineResult readLine(std::streambuf& in, LineBuffer& line) {
    line.length = 0;
    for (;;) {
        // A byte 26 is left in place, so every later read meets the end again.
        const traits::int_type c = in.sgetc();
        if (traits::eq_int_type(c, traits::eof()) || c == endOfFileByte) return endedLine(line);
        if (c == '\n') return lineFeed(in, line);
        if (line.length == line.chars.size()) return LineResult::tooLong;

        // The characters ready in the buffer are searched for the line's end
        // at once and copied whole (a buffer without any takes one at a time).
        const char* next = ReadyCharacters::next(in);
        const std::size_t ready =
            next == nullptr ? 0 : static_cast<std::size_t>(ReadyCharacters::end(in) - next);
        if (ready == 0) {
            in.sbumpc();
            line.chars[line.length++] = traits::to_char_type(c);
            continue;
        }
        const std::size_t room = line.chars.size() - line.length;
        std::size_t n = std::min(ready, room);
        if (const void* feed = std::memchr(next, '\n', n))
            n = static_cast<std::size_t>(static_cast<const char*>(feed) - next);
        if (const void* stop = std::memchr(next, endOfFileByte, n))
            n = static_cast<std::size_t>(static_cast<const char*>(stop) - next);
        std::memcpy(line.chars.data() + line.length, next, n);
        line.length += n;
        ReadyCharacters::consume(in, n);
    }
}

std::size_t skipRestOfLine(std::streambuf& in, std::size_t limit) {
    std::size_t skipped = 0;
    bool carriageReturn = false;
    while (skipped < limit) {
        const traits::int_type c = in.sbumpc();
        if (traits::eq_int_type(c, traits::eof()) || c == endOfFileByte || c == '\n') break;
        carriageReturn = c == '\r';
        ++skipped;
    }
    return carriageReturn && skipped < limit ? skipped - 1 : skipped;
}

}  // namespace obsgrid
