#include "files/output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "files/interrupts.h"

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

namespace obsgrid {

namespace {

constexpr std::size_t maxNameLength = 255;

// Six characters that make a temporary name hard to guess and unlikely to clash.
std::string randomSuffix() {
    static std::uint64_t state = [] {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        return static_cast<std::uint64_t>(now.tv_nsec) ^
               (static_cast<std::uint64_t>(getpid()) << 32) ^
               static_cast<std::uint64_t>(now.tv_sec);
    }();
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        c = letters[(state >> 33) % (sizeof letters - 1)];
    }
    return suffix;
}

// Waits for the file's exclusive lock, however often a signal interrupts.
void lockExclusively(int fd) {
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// The group a file created in the directory gets.
gid_t newFileGroup(int directory) {
    struct stat dir {};
    if (fstat(directory, &dir) == 0 && (dir.st_mode & S_ISGID) != 0) return dir.st_gid;
    return getegid();
}

bool isMountPoint(int fd, int directory, const struct stat& file) {
    struct statx extended {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
        (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat dir {};
    return fstat(directory, &dir) != 0 || dir.st_dev != file.st_dev;
}

// A rename would lose nothing the file has: its other names, its ACL or
// other extended attributes, its owner and group, or its mount.
bool replacingLosesNothing(int fd, int directory, const struct stat& file) {
    if (file.st_nlink != 1 || file.st_uid != geteuid() || file.st_gid != newFileGroup(directory))
        return false;
    const ssize_t attributes = flistxattr(fd, nullptr, 0);
    if (attributes > 0 || (attributes < 0 && errno != ENOTSUP)) return false;
    return !isMountPoint(fd, directory, file);
}

}  // namespace

OutputFile::~OutputFile() {
    removeTemporary();
    closeDescriptors();
}

bool OutputFile::makeTemporary(unsigned mode) {
    const std::size_t room = maxNameLength - 8;  // the point before, ".XXXXXX" after
    for (const std::size_t keep : {room, std::size_t{16}}) {
        std::string prefix(1, '.');
        prefix.append(where_.name, 0, keep);
        prefix += '.';
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix + randomSuffix();
            const InterruptsHeld held;  // until the file is named for removal
            // Created as any new file is: the umask or the directory's
            // default ACL decide its permissions.
            const int fd = openat(where_.directory, name.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0 && errno == ENAMETOOLONG) break;
            if (fd < 0) return false;
            if (mode != 0) fchmod(fd, mode);
            fd_ = fd;
            temporary_ = std::move(name);
            cleanupSlot_ = rememberTemporaryFile(where_.directory, temporary_.c_str());
            return true;
        }
    }
    errno = EEXIST;
    return false;
}

int OutputFile::openInPlace(int flags) {
    fd_ = openat(where_.directory, where_.name.c_str(),
                 O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
    if (fd_ < 0) return errno;
    // Non-blocking only for the open: a FIFO without a reader fails at once
    // (ENXIO) instead of hanging.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

int OutputFile::open(const char* path) {
    if (const int error = resolvePath(path, where_)) return error;
    if (!where_.exists) return makeTemporary(0) ? 0 : errno;
    struct stat st {};
    if (fstatat(where_.directory, where_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // Opened to prove that the user may write it, and to see what it carries.
    if (const int error = openInPlace(0)) return error;
    if (!S_ISREG(st.st_mode)) return 0;
    const int file = fd_;
    if (replacingLosesNothing(file, where_.directory, st) && makeTemporary(st.st_mode & 07777)) {
        ::close(file);
        return 0;
    }
    fd_ = file;  // in place: a file of another owner, or a directory the user cannot write
    regularInPlace_ = true;
    return 0;
}

std::optional<std::pair<unsigned long, unsigned long>> OutputFile::lockIdentity() const {
    struct stat st {};
    if (!regularInPlace_ || fd_ < 0 || fstat(fd_, &st) != 0) return std::nullopt;
    return std::pair<unsigned long, unsigned long>{st.st_dev, st.st_ino};
}

void OutputFile::lock() {
    if (regularInPlace_ && fd_ >= 0) lockExclusively(fd_);
}

int OutputFile::start() {
    if (regularInPlace_ && ftruncate(fd_, 0) != 0) return errno;
    started_ = true;
    buffer_.emplace(fd_);
    stream_.emplace(&*buffer_);
    return 0;
}

int OutputFile::finish() {
    stream_->flush();
    return buffer_->error();
}

int OutputFile::copyIntoPlace() {
    const int target = openat(where_.directory, where_.name.c_str(),
                              O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (target < 0) return errno;
    lockExclusively(target);
    int error = ftruncate(target, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0) {
        DescriptorReadBuffer from(fd_);
        DescriptorWriteBuffer to(target);
        char chunk[1 << 13];
        for (std::streamsize n; to.error() == 0 && (n = from.sgetn(chunk, sizeof chunk)) > 0;)
            to.sputn(chunk, n);
        error = from.error() != 0 ? from.error() : to.error();
    }
    // A copy that failed part-way is emptied rather than left torn.
    if (error != 0) ftruncate(target, 0);
    if (::close(target) != 0 && error == 0) error = errno;
    return error;
}

int OutputFile::commit() {
    if (writtenInPlace()) {
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0 ? 0 : errno;
    }
    if (renameat(where_.directory, temporary_.c_str(), where_.directory, where_.name.c_str()) ==
        0) {
        forgetTemporaryFile(cleanupSlot_);
        temporary_.clear();
        closeDescriptors();
        return 0;
    }
    // A mount point, or a file another user owns in a sticky directory,
    // cannot be renamed over; it can be written in place.
    const int error = errno;
    if (error != EBUSY && error != EXDEV && error != EPERM && error != EACCES) return error;
    const int copied = copyIntoPlace();
    removeTemporary();
    closeDescriptors();
    return copied;
}

void OutputFile::leaveEmpty() {
    if (!temporary_.empty()) {
        if (ftruncate(fd_, 0) == 0 && renameat(where_.directory, temporary_.c_str(),
                                               where_.directory, where_.name.c_str()) == 0) {
            forgetTemporaryFile(cleanupSlot_);
            temporary_.clear();
        }
    } else if (regularInPlace_ && fd_ >= 0) {
        ftruncate(fd_, 0);
    }
    removeTemporary();
    closeDescriptors();
}

void OutputFile::discard() {
    // A file written in place part-way is emptied rather than left torn.
    if (writtenInPlace() && regularInPlace_ && started_ && fd_ >= 0) ftruncate(fd_, 0);
    removeTemporary();
    closeDescriptors();
}

void OutputFile::removeTemporary() {
    if (temporary_.empty()) return;
    unlinkat(where_.directory, temporary_.c_str(), 0);
    forgetTemporaryFile(cleanupSlot_);
    temporary_.clear();
}

void OutputFile::closeDescriptors() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void lockInPlaceFiles(std::vector<OutputFile>& files) {
    std::vector<std::pair<std::pair<unsigned long, unsigned long>, OutputFile*>> order;
    for (OutputFile& file : files)
        if (const auto identity = file.lockIdentity()) order.push_back({*identity, &file});
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : order) entry.second->lock();
}

}  // namespace obsgrid
