#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace obsgrid {

InputFile::~InputFile() { close(); }

int InputFile::open(const char* path) {
    // Non-blocking, so that a device whose open would wait (a serial line
    // without carrier) cannot hang the run.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    fd_ = ::open(path, flags);
    if (fd_ < 0) return errno;
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    if (S_ISFIFO(st.st_mode)) {
        // A FIFO waits for its writer, as cat does. The first descriptor is
        // closed before: while it is open, a writer could come, write and
        // leave unseen, and the wait would never end.
        close();
        do fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) return errno;
        if (fstat(fd_, &st) != 0) return errno;
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // Non-blocking only for the open itself: reads wait for data as usual.
    fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return 0;
}

void InputFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace obsgrid
