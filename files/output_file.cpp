#include "files/output_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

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

// Temporary names for `name`: ".NAME.XXXXXX", the name shortened to fit.
template <typename Try>
int withTemporaryName(const std::string& name, Try attempt) {
    const std::size_t room = maxNameLength - 8;  // the point before, ".XXXXXX" after
    for (const std::size_t keep : {room, std::size_t{16}}) {
        std::string prefix(1, '.');
        prefix.append(name, 0, keep);
        prefix += '.';
        for (int tries = 0; tries < 100; ++tries) {
            const int error = attempt(prefix + randomSuffix());
            if (error != EEXIST && error != ENAMETOOLONG) return error;
            if (error == ENAMETOOLONG) break;
        }
    }
    return EEXIST;
}

bool isMountPoint(int fd, int directory, const struct stat& file) {
    struct statx extended {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0 &&
        (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat dir {};
    return fstat(directory, &dir) != 0 || dir.st_dev != file.st_dev;
}

// The file flags (as lsattr shows them), or -1 where the file system has none.
long fileFlags(int fd) {
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : -1;
}

// What `look` returns for the folder held as `directory` (an O_PATH
// descriptor, on which flags, attributes and fsync do not work), opened for
// reading for the moment; `none` where it cannot be opened.
template <typename Look, typename Result>
Result withFolderOpen(int directory, Result none, Look look) {
    const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return none;
    const Result result = look(fd);
    close(fd);
    return result;
}

long directoryFlags(int directory) { return withFolderOpen(directory, -1L, fileFlags); }

bool appendOnly(int directory) {
    const long flags = directoryFlags(directory);
    return flags >= 0 && (flags & FS_APPEND_FL) != 0;
}

// Gives `fd` the file flags `wanted`; true when it has them afterwards.
bool matchFlags(int fd, long wanted) {
    if (fileFlags(fd) == wanted) return true;
    if (wanted < 0) return false;
    int flags = static_cast<int>(wanted);
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    return fileFlags(fd) == wanted;
}

// The extended attributes (ACLs included) as sorted name and value pairs,
// or none when they cannot be read.
std::optional<std::vector<std::pair<std::string, std::string>>> attributes(int fd) {
    std::vector<std::pair<std::string, std::string>> all;
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
        if (errno == ENOTSUP) return all;
        return std::nullopt;
    }
    if (size == 0) return all;  // the usual case: no second call
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = flistxattr(fd, names.data(), names.size());
    if (got < 0) return std::nullopt;
    names.resize(static_cast<std::size_t>(got));
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        const ssize_t length = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (length < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(length), '\0');
        const ssize_t read = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (read < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(read));
        all.emplace_back(name, std::move(value));
    }
    std::sort(all.begin(), all.end());
    return all;
}

bool sameAttributes(int a, int b) {
    const auto first = attributes(a);
    const auto second = attributes(b);
    return first && second && *first == *second;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Flags that forbid rewriting a file's content or replacing it.
bool unchangeable(int fd) {
    const long flags = fileFlags(fd);
    return flags >= 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool hasDefaultAcl(int directory) {
    return withFolderOpen(directory, false, [](int fd) {
        return fgetxattr(fd, "system.posix_acl_default", nullptr, 0) > 0;
    });
}

// The mode bits a new file gets where no default ACL decides.
unsigned newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

constexpr const char* capabilityAttribute = "security.capability";

Privileges privilegesOf(int fd) {
    Privileges p;
    struct stat st {};
    if (fstat(fd, &st) == 0) p.mode = st.st_mode & 07777;
    const ssize_t size = fgetxattr(fd, capabilityAttribute, nullptr, 0);
    if (size > 0) {
        p.capability.resize(static_cast<std::size_t>(size));
        const ssize_t got =
            fgetxattr(fd, capabilityAttribute, p.capability.data(), p.capability.size());
        p.capability.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    return p;
}

// True when the running user can give them back after a write.
bool canRestore(const Privileges& p, const struct stat& file) {
    const bool root = geteuid() == 0;
    if ((p.mode & (S_ISUID | S_ISGID)) != 0 && !root && file.st_uid != geteuid()) return false;
    return p.capability.empty() || root;
}

void restore(int fd, const Privileges& p) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != p.mode) fchmod(fd, p.mode);
    if (!p.capability.empty())
        fsetxattr(fd, capabilityAttribute, p.capability.data(), p.capability.size(), 0);
}

// Gives the anonymous file `fd` the name `name` in `directory`: by its
// descriptor, which Linux allows since 6.10 for a file the process opened
// itself (before, only with the privilege to), else through /proc, which
// costs a lookup of the link there. Any refusal but a name already taken
// tries the other way.
int linkAnonymous(int fd, int directory, const std::string& name) {
    if (linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    const int error = errno;
    if (error == EEXIST) return error;
    if (linkat(AT_FDCWD, descriptorPath(fd).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) ==
        0)
        return 0;
    // Without /proc, the first refusal says why.
    return errno == ENOENT ? error : errno;
}

// Makes a new name in the folder durable.
void syncDirectory(int directory) {
    withFolderOpen(directory, 0, [](int fd) { return fsync(fd); });
}

int writeAll(int fd, const char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return 0;
}

}  // namespace

OutputFile::~OutputFile() {
    removeTemporaryName();
    closeAll();
}

int OutputFile::stageAnonymously(int directory, unsigned mode) {
    // Anonymous until linked: nobody can open it, and a killed run leaves nothing.
    const int fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    staged_ = fd;
    return 0;
}

// For file systems without anonymous files: a name that only the running
// user can open until the commit, removed on a signal.
int OutputFile::stageNamed(unsigned mode) {
    return withTemporaryName(where_.name, [&](std::string name) {
        const InterruptsHeld held;  // until the file is named for removal
        const int fd = openat(where_.directory, name.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) return errno;
        staged_ = fd;
        temporaryName_ = std::move(name);
        cleanupSlot_ = rememberTemporaryFile(where_.directory, temporaryName_.c_str());
        return 0;
    });
}

// Under $TMPDIR (or /tmp), anonymous, for a file whose folder cannot take it.
int OutputFile::stageElsewhere() {
    const char* tmp = std::getenv("TMPDIR");
    int error = 0;
    for (const std::string& folder :
         {std::string(tmp != nullptr ? tmp : ""), std::string("/tmp")}) {
        if (folder.empty()) continue;
        staged_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (staged_ >= 0) return 0;
        std::string name = folder + "/.obsgrid.XXXXXX";
        const InterruptsHeld held;
        staged_ = mkostemp(name.data(), O_CLOEXEC);
        if (staged_ >= 0) {
            unlink(name.c_str());
            return 0;
        }
        error = errno;
    }
    return error;
}

// The staged file stands exactly where the old one stood: owner, group,
// mode bits, extended attributes (ACLs included) and file flags.
bool OutputFile::stagedMatches(int old) const {
    struct stat was {};
    struct stat now {};
    return fstat(old, &was) == 0 && fstat(staged_, &now) == 0 && S_ISREG(was.st_mode) &&
           was.st_nlink == 1 && now.st_uid == was.st_uid && now.st_gid == was.st_gid &&
           (now.st_mode & 07777) == (was.st_mode & 07777) && sameAttributes(old, staged_) &&
           fileFlags(old) == fileFlags(staged_) && !unchangeable(old);
}

bool OutputFile::replacementIsExact(const struct stat& old) {
    if (old.st_nlink != 1 || old.st_uid != geteuid()) return false;
    if (isMountPoint(target_, where_.directory, old) || appendOnly(where_.directory)) return false;
    finalMode_ = old.st_mode & 07777;
    const int error = stageAnonymously(where_.directory, 0600);
    if (error != 0 &&
        (error == EACCES || error == EPERM || error == EROFS || stageNamed(0600) != 0))
        return false;
    struct stat now {};
    if (fstat(staged_, &now) == 0 && old.st_gid != now.st_gid)
        fchown(staged_, static_cast<uid_t>(-1), old.st_gid);
    fchmod(staged_, finalMode_);
    const bool exact = fstat(staged_, &now) == 0 && now.st_uid == old.st_uid &&
                       now.st_gid == old.st_gid && (now.st_mode & 07777) == finalMode_ &&
                       sameAttributes(target_, staged_) && matchFlags(staged_, fileFlags(target_));
    if (exact) return true;
    removeTemporaryName();
    close(staged_);
    staged_ = -1;
    return false;
}

int OutputFile::openExisting() {
    struct stat st {};
    if (const int error = where_.stat(st)) return error;
    // Opened to prove that the user may write it, and to see what it carries;
    // non-blocking only for the open: a FIFO without a reader fails at once
    // (ENXIO) instead of hanging.
    constexpr int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC;
    target_ = where_.object >= 0
                  ? ::open(descriptorPath(where_.object).c_str(), flags)
                  : openat(where_.directory, where_.name.c_str(), flags | O_NOFOLLOW);
    if (target_ < 0) return errno;
    // The status flags it was opened with, but O_NONBLOCK.
    fcntl(target_, F_SETFL, flags & ~O_NONBLOCK);
    if (!S_ISREG(st.st_mode)) {
        delivery_ = Delivery::stream;
        writer_.emplace(target_);
        return 0;
    }
    if (where_.object < 0 && replacementIsExact(st)) {
        delivery_ = Delivery::rename;
    } else {
        delivery_ = Delivery::inPlace;
        kept_ = privilegesOf(target_);
        const bool inFolder =
            where_.directory >= 0 && stageAnonymously(where_.directory, 0600) == 0;
        if (!inFolder) {
            if (const int error = stageElsewhere()) return error;
        }
    }
    writer_.emplace(staged_);
    return 0;
}

int OutputFile::openForAppend() {
    struct stat st {};
    if (const int error = where_.stat(st)) return error;
    if (!S_ISREG(st.st_mode)) return openExisting();  // a device or FIFO takes a whole file
    constexpr int flags = O_RDWR | O_CLOEXEC;
    target_ = where_.object >= 0
                  ? ::open(descriptorPath(where_.object).c_str(), flags)
                  : openat(where_.directory, where_.name.c_str(), flags | O_NOFOLLOW);
    if (target_ < 0) return errno;
    delivery_ = Delivery::append;
    kept_ = privilegesOf(target_);
    const bool inFolder = where_.directory >= 0 && stageAnonymously(where_.directory, 0600) == 0;
    if (!inFolder) {
        if (const int error = stageElsewhere()) return error;
    }
    writer_.emplace(staged_);
    return 0;
}

bool OutputFile::nameTaken() const {
    struct stat st {};
    return where_.directory >= 0 &&
           fstatat(where_.directory, where_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int OutputFile::reopen() {
    removeTemporaryName();
    closeAll();
    where_ = ResolvedPath{};
    createsOnly_ = written_ = appended_ = locked_ = false;
    plan_ = {};
    oldHeader_.clear();
    return open(path_, mode_);
}

int OutputFile::open(const char* path, OpenMode mode) {
    path_ = path;
    mode_ = mode;
    if (const int error = resolvePath(path, where_)) return error;
    if (where_.ownDescriptor >= 0) {
        // Its own descriptor, shared: written at its offset, never truncated.
        target_ = fcntl(where_.ownDescriptor, F_DUPFD_CLOEXEC, 3);
        if (target_ < 0) return errno;
        delivery_ = Delivery::stream;
        writer_.emplace(target_);
        return 0;
    }
    if (where_.exists) return mode == OpenMode::append ? openForAppend() : openExisting();
    delivery_ = Delivery::link;
    createsOnly_ = mode == OpenMode::append;
    // Its permissions come as any new file's do: the umask, or the folder's default ACL.
    int error = stageAnonymously(where_.directory, 0666);
    if (error != 0 && error != EACCES && error != EPERM && error != EROFS && error != ENOSPC &&
        error != EDQUOT) {
        // A name others can see: readable by the running user alone until
        // the commit, unless a default ACL decides its permissions.
        const bool byAcl = hasDefaultAcl(where_.directory);
        finalMode_ = byAcl ? 0 : newFileMode();
        error = stageNamed(byAcl ? 0666 : 0600);
    }
    if (error != 0) return error;
    writer_.emplace(staged_);
    return 0;
}

std::optional<FileIdentity> OutputFile::identity() const {
    struct stat st {};
    if (target_ >= 0 && fstat(target_, &st) == 0) return FileIdentity{st.st_dev, st.st_ino};
    return std::nullopt;
}

int OutputFile::lock(std::chrono::milliseconds limit, const std::function<void()>& waiting) {
    if (delivery_ != Delivery::inPlace && delivery_ != Delivery::append) return 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool told = false;
    for (;;) {
        if (flock(target_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return 0;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        if (!told) waiting();
        told = true;
        if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int OutputFile::finishWriting() {
    const int error = writer_->error();
    written_ = error == 0;
    return error;
}

int OutputFile::prepare() {
    switch (delivery_) {
        case Delivery::stream:
            return 0;
        case Delivery::inPlace:
            return prepareInPlace();
        case Delivery::append: {
            if (unchangeable(target_)) return EPERM;
            const off_t size = plan_.size();
            struct rlimit limit {};
            if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                static_cast<rlim_t>(plan_.at + size) > limit.rlim_cur)
                return EFBIG;
            if (size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, plan_.at, size) != 0 &&
                errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
                return errno;
            restore(target_, kept_);
            return 0;
        }
        case Delivery::link:
        case Delivery::rename:
            if (faccessat(where_.directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
            if (delivery_ == Delivery::link) return prepareLink();
            if (appendOnly(where_.directory)) return EPERM;
            // Written content clears set-user-ID and set-group-ID bits: given again.
            if (fchmod(staged_, finalMode_) != 0) return errno;
            return prepareRename();
    }
    return 0;
}

int OutputFile::prepareInPlace() {
    if (unchangeable(target_)) return EPERM;
    struct stat staged {};
    struct stat file {};
    if (fstat(staged_, &staged) != 0 || fstat(target_, &file) != 0) return errno;
    if (!canRestore(kept_, file)) return EPERM;
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(staged.st_size) > limit.rlim_cur)
        return EFBIG;
    // The blocks reserved past the old end, the size unchanged.
    if (staged.st_size > 0 && fallocate(target_, FALLOC_FL_KEEP_SIZE, 0, staged.st_size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return errno;
    restore(target_, kept_);  // the reservation took them, as a write does
    return 0;
}

// A name still free, or taken meanwhile by a file the staged one would
// replace exactly (a parallel run's): otherwise it is not ours to replace.
// Looks at the file at the path now: whether it is the file this run
// opened, and whether the staged file would replace it exactly. A parallel
// run may rename over it meanwhile: a file that lost its name while looked
// at is passed over for the one that took it. ENOENT where the name is free.
int OutputFile::lookAtCurrent(bool& same, bool& matches) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = openat(where_.directory, where_.name.c_str(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        struct stat now {};
        struct stat was {};
        same = target_ >= 0 && fstat(fd, &now) == 0 && fstat(target_, &was) == 0 &&
               now.st_dev == was.st_dev && now.st_ino == was.st_ino;
        matches = stagedMatches(fd);
        const bool renamedOver = fstat(fd, &now) == 0 && now.st_nlink == 0;
        close(fd);
        if (!renamedOver) return 0;
    }
    return EBUSY;
}

int OutputFile::prepareLink() {
    if (!temporaryName_.empty() && finalMode_ != 0 && fchmod(staged_, finalMode_) != 0)
        return errno;
    // A file that may only be created takes an append where the name is taken.
    if (createsOnly_) return 0;
    bool same = false;
    bool matches = false;
    if (const int error = lookAtCurrent(same, matches)) return error == ENOENT ? 0 : error;
    return matches ? 0 : EEXIST;
}

// The file at the path may have changed since the run began: its mode,
// owner, links, ACL or flags (then it is written in place), or the file
// itself (replaced by a parallel run: renamed over only where that loses
// nothing).
int OutputFile::prepareRename() {
    bool same = false;
    bool matches = false;
    if (const int error = lookAtCurrent(same, matches)) return error == ENOENT ? 0 : error;
    if (same) return matches ? 0 : becomeInPlace();
    return matches ? 0 : EBUSY;
}

// The staged content is copied in at the commit instead, under the lock,
// which another process must not hold now.
int OutputFile::becomeInPlace() {
    if (flock(target_, LOCK_EX | LOCK_NB) != 0) return errno;
    kept_ = privilegesOf(target_);
    locked_ = true;
    delivery_ = Delivery::inPlace;
    return prepareInPlace();
}

int OutputFile::copyIntoPlace() {
    struct stat staged {};
    if (fstat(staged_, &staged) != 0) return errno;
    std::vector<char> chunk(std::size_t{1} << 20);
    int error = 0;
    for (off_t at = 0; error == 0 && at < staged.st_size;) {
        const ssize_t n = pread(staged_, chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        error = writeAll(target_, chunk.data(), static_cast<std::size_t>(n), at);
        at += n;
    }
    if (error == 0 && ftruncate(target_, staged.st_size) != 0) error = errno;
    // A copy that failed part-way is emptied rather than left torn.
    if (error != 0) ftruncate(target_, 0);
    restore(target_, kept_);
    return error;
}

int OutputFile::copyStaged() {
    std::vector<char> chunk(std::size_t{1} << 20);
    off_t at = plan_.at;
    for (std::size_t k = 0; k < plan_.pieces.size();) {
        // Pieces that follow each other in the staged content are copied as one.
        off_t from = plan_.pieces[k].from, size = plan_.pieces[k].size;
        for (++k; k < plan_.pieces.size() && plan_.pieces[k].from == from + size; ++k)
            size += plan_.pieces[k].size;
        for (off_t done = 0; done < size;) {
            const auto want = static_cast<std::size_t>(
                std::min<off_t>(size - done, static_cast<off_t>(chunk.size())));
            const ssize_t n = pread(staged_, chunk.data(), want, from + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return n < 0 ? errno : EIO;
            if (const int error =
                    writeAll(target_, chunk.data(), static_cast<std::size_t>(n), at + done))
                return error;
            done += n;
        }
        at += size;
    }
    return 0;
}

// The new records after the old end, durable before the header that
// exposes them; every header change durable before the next. A failure
// takes back what was done.
int OutputFile::appendInPlace() {
    const off_t size = plan_.size();
    oldHeader_.clear();
    appended_ = true;
    int error = copyStaged();
    // Bytes past the old end that a killed run left are cut off.
    if (error == 0 && ftruncate(target_, plan_.at + size) != 0) error = errno;
    if (error == 0 && fdatasync(target_) != 0) error = errno;
    for (const HeaderChange& change : plan_.changes) {
        if (error != 0) break;
        std::string old(change.bytes.size(), '\0');
        if (pread(target_, old.data(), old.size(), change.offset) !=
            static_cast<ssize_t>(old.size())) {
            error = errno != 0 ? errno : EIO;
            break;
        }
        oldHeader_.push_back({change.offset, std::move(old)});
        error = writeAll(target_, change.bytes.data(), change.bytes.size(), change.offset);
        if (error == 0 && fdatasync(target_) != 0) error = errno;
    }
    if (error != 0) undoAppend();
    restore(target_, kept_);  // a write takes set-user-ID bits and capabilities
    return error;
}

int OutputFile::undoAppend() {
    if (!appended_) return 0;
    int error = 0;
    for (auto change = oldHeader_.rbegin(); change != oldHeader_.rend(); ++change) {
        const int e = writeAll(target_, change->bytes.data(), change->bytes.size(), change->offset);
        if (e == 0 && fdatasync(target_) != 0 && error == 0) error = errno;
        if (e != 0 && error == 0) error = e;
    }
    if (ftruncate(target_, plan_.at) != 0 && error == 0) error = errno;
    if (fdatasync(target_) != 0 && error == 0) error = errno;
    oldHeader_.clear();
    appended_ = false;
    return error;
}

int OutputFile::linkIntoPlace() {
    const int directory = where_.directory;
    if (!temporaryName_.empty() && createsOnly_) {
        if (fdatasync(staged_) != 0) return errno;
        if (linkat(directory, temporaryName_.c_str(), directory, where_.name.c_str(), 0) != 0)
            return errno;
        removeTemporaryName();
        syncDirectory(directory);
        return 0;
    }
    if (!temporaryName_.empty()) return renameTemporaryName();
    if (delivery_ == Delivery::link) {
        // A file made to take appends is durable before it has a name.
        if (createsOnly_ && fdatasync(staged_) != 0) return errno;
        const int error = linkAnonymous(staged_, directory, where_.name);
        if (error == 0 && createsOnly_) syncDirectory(directory);
        // Taken meanwhile: replaced only as the checks before allow, unless
        // it is only to be created.
        if (error != EEXIST || createsOnly_) return error;
        if (const int taken = prepareLink()) return taken;
    }
    std::string linked;
    const int error = withTemporaryName(where_.name, [&](std::string name) {
        const int e = linkAnonymous(staged_, directory, name);
        if (e == 0) linked = std::move(name);
        return e;
    });
    if (error != 0) return error;
    if (renameat(directory, linked.c_str(), directory, where_.name.c_str()) != 0) {
        const int e = errno;
        unlinkat(directory, linked.c_str(), 0);
        return e;
    }
    return 0;
}

int OutputFile::commit() {
    int error = 0;
    switch (delivery_) {
        case Delivery::stream:
            break;
        case Delivery::inPlace:
            error = copyIntoPlace();
            break;
        case Delivery::link:
        case Delivery::rename:
            error = linkIntoPlace();
            break;
        case Delivery::append:
            // Kept open, and locked, until the run ends: a later failure takes it back.
            return appendInPlace();
    }
    return error;
}

void OutputFile::release() {
    if (delivery_ != Delivery::append) closeAll();
}

void OutputFile::leaveAsItWas() {
    removeTemporaryName();
    closeAll();
}

void OutputFile::leaveEmpty() {
    const InterruptsHeld held;  // a signal now must not leave a name behind
    if (delivery_ == Delivery::link && staged_ >= 0 && ftruncate(staged_, 0) == 0) {
        if (!temporaryName_.empty()) {
            renameTemporaryName();
        } else {
            linkAnonymous(staged_, where_.directory, where_.name);  // only where the name is free
        }
    }
    // An existing file is emptied where it is, under its lock.
    if ((delivery_ == Delivery::rename || delivery_ == Delivery::inPlace) && target_ >= 0) {
        if (!locked_ && flock(target_, LOCK_EX | LOCK_NB) == 0) locked_ = true;
        if (locked_ && !unchangeable(target_)) {
            const Privileges kept = privilegesOf(target_);
            if (ftruncate(target_, 0) == 0) restore(target_, kept);
        }
    }
    leaveAsItWas();
}

// The file under its temporary name (where no anonymous file could be
// made) takes the output's name. Returns 0 or errno.
int OutputFile::renameTemporaryName() {
    if (renameat(where_.directory, temporaryName_.c_str(), where_.directory, where_.name.c_str()) !=
        0)
        return errno;
    forgetTemporaryFile(cleanupSlot_);
    temporaryName_.clear();
    return 0;
}

void OutputFile::removeTemporaryName() {
    if (temporaryName_.empty()) return;
    unlinkat(where_.directory, temporaryName_.c_str(), 0);
    forgetTemporaryFile(cleanupSlot_);
    temporaryName_.clear();
}

void OutputFile::closeAll() {
    writer_.reset();
    for (int* fd : {&target_, &staged_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace obsgrid
