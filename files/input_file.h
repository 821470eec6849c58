#pragma once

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
    // The open file, for a DescriptorReader. The reader is the caller's,
    // made only while the report is read: its buffer then lies in stack
    // pages that the later steps use again, instead of pages of its own.
    int descriptor() const { return fd_; }
    void close();

private:
    int fd_ = -1;
};

}  // namespace obsgrid
