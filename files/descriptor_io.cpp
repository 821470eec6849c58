/*
 * Implements the descriptor-backed TextIn and TextOut: refill reads one chunk into the 32 KiB
 * buffer and passes it to hold, and write loops until every byte is sent or an errno is kept.
 */
#include "files/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace obsgrid {

bool DescriptorReader::refill() {
    if (error_ != 0) return false;
    ssize_t n;
    do {
        n = read(fd_, data_.data(), data_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (n < 0) error_ = errno;
        return false;
    }
    hold(data_.data(), data_.data() + n);
    return true;
}

void DescriptorWriter::write(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (error_ == 0 && done < size) {
        const ssize_t written = ::write(fd_, data + done, size - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
        } else if (written == 0) {
            error_ = EIO;  // no progress: never loop on it
        } else if (errno != EINTR) {
            error_ = errno;
        }
    }
}

}  // namespace obsgrid
