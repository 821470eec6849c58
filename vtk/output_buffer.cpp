/*
 * Gathers text in data_ after its first used_ bytes: each append advances used_, and once used_
 * reaches blockSize, writeBlock writes the first block and moves any overflow to the front, while
 * flush writes what remains.
 */
#include "vtk/output_buffer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace obsgrid {

void OutputBuffer::text(std::string_view s) {
    while (!s.empty()) {
        // Copies no further than the block's end, so a long string goes out in several blocks and
        // never uses the room past the block.
        const std::size_t n = std::min(s.size(), blockSize - used_);
        std::memcpy(data_.data() + used_, s.data(), n);
        used_ += n;
        s.remove_prefix(n);
        if (used_ == blockSize) writeBlock();
    }
}

void OutputBuffer::count(std::size_t n) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, n);
    text({digits, static_cast<std::size_t>(result.ptr - digits)});
}

void OutputBuffer::realLines(std::span<const float> values, std::size_t perLine,
                             std::string_view lineTail) {
    // whole lines at a time, as many as fit maxPerLine values
    const std::size_t atOnce = maxPerLine / perLine * perLine;
    // Each pass formats only whole lines: with perLine 7, atOnce is 120 / 7 * 7 = 119 values, so
    // perLine must be 1 to maxPerLine.
    while (!values.empty()) {
        const std::span<const float> some = values.first(std::min(atOnce, values.size()));
        used_ = static_cast<std::size_t>(
            formatFloatLines(data_.data() + used_, some, perLine, lineTail) - data_.data());
        values = values.subspan(some.size());
        while (used_ >= blockSize) writeBlock();
    }
}

void OutputBuffer::writeBlock() {
    out_.write(data_.data(), blockSize);
    used_ -= blockSize;
    std::memcpy(data_.data(), data_.data() + blockSize, used_);
}

void OutputBuffer::flush() {
    if (used_ == 0) return;
    out_.write(data_.data(), used_);
    used_ = 0;
}

}  // namespace obsgrid
