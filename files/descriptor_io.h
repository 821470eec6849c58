#pragma once

#include <array>

#include "common/text_in.h"
#include "common/text_out.h"

namespace obsgrid {

// Reading and writing straight on a file descriptor, keeping the system's
// reason for a failure (an errno value) instead of throwing or hiding it.

class DescriptorReader final : public TextIn {
public:
    explicit DescriptorReader(int fd) : fd_(fd) {}
    // errno of the read that failed, or 0; a failed read ends the input
    int error() const { return error_; }

protected:
    bool refill() override;

private:
    int fd_;
    int error_ = 0;
    // Each read costs more in the system than copying 32 KiB does.
    std::array<char, 1 << 15> data_;
};

// Unbuffered: its callers hand it large pieces.
class DescriptorWriter final : public TextOut {
public:
    explicit DescriptorWriter(int fd) : fd_(fd) {}
    // errno of the first write that failed, or 0; later writes are refused
    int error() const { return error_; }
    void write(const char* data, std::size_t size) override;
    bool failed() const override { return error_ != 0; }

private:
    int fd_;
    int error_ = 0;
};

}  // namespace obsgrid
