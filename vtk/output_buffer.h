#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/text_out.h"
#include "vtk/number_format.h"

namespace obsgrid {

// Gathers the text of a file and hands it on in whole blocks of 32 KiB, so
// that each write fills whole pages of the file: a write that ends inside a
// page makes the next one share it, which costs the system twice. Large
// writes also let the system hold the file in large pieces of memory, which
// it writes out and frees faster when the file is renamed into place; a
// block of 32 KiB is still in the processor's first-level cache when the
// system copies it, and was faster than one of 16 or 64 KiB.
class OutputBuffer {
public:
    static constexpr std::size_t blockSize = std::size_t{1} << 15;

    explicit OutputBuffer(TextOut& out) : out_(out) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { flush(); }

    void text(std::string_view s);
    void character(char c) {
        data_[used_++] = c;
        if (used_ == blockSize) writeBlock();
    }
    void count(std::size_t n);
    // a value in the general format, followed by one blank
    void real(double value) { put(value, formatReal); }
    void real(float value) { put(value, formatFloat); }
    // values, each followed by one blank, and `lineTail` (see
    // formatFloatLines) and a line end after every `perLine` of them (1 to
    // maxPerLine)
    void realLines(std::span<const float> values, std::size_t perLine,
                   std::string_view lineTail = {});
    // 120: whole lines of the grid file's 2 and 10 values, and a multiple of
    // the 8 values the writer takes at once where it can, so that none is
    // left over to take one by one.
    static constexpr std::size_t maxPerLine = 120;
    void endLine() { character('\n'); }
    // hands over what is gathered, a whole block or not
    void flush();

private:
    // Fewer than blockSize bytes are held between calls: a value and its
    // blank always find room after them.
    template <typename Value>
    void put(Value value, char* (*format)(char*, Value)) {
        char* end = format(data_.data() + used_, value);
        *end++ = ' ';
        used_ = static_cast<std::size_t>(end - data_.data());
        if (used_ >= blockSize) writeBlock();
    }
    // writes the first block and keeps what lies past it
    void writeBlock();

    TextOut& out_;
    // not cleared: only the bytes written are ever read, and only the pages
    // they fill are touched
    std::array<char, blockSize + floatLinesRoom(maxPerLine)> data_;
    std::size_t used_ = 0;
};

}  // namespace obsgrid
