#pragma once

#include <optional>

#include "files/descriptor_io.h"

namespace obsgrid {

// The report, open for reading. Opening waits only for a FIFO's writer,
// as cat does, and a directory is refused.
class InputFile {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Returns 0, or the errno value that says why the file cannot be read.
    int open(const char* path);
    TextIn& text() { return *reader_; }
    // errno of a read that failed, or 0
    int readError() const { return reader_ ? reader_->error() : 0; }
    void close();

private:
    int fd_ = -1;
    std::optional<DescriptorReader> reader_;
};

}  // namespace obsgrid
