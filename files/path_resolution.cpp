/*
 * Resolves a path one name at a time, the way the kernel would open it for writing, while holding
 * each directory on the way as an open descriptor, so later steps reach the same directory
 * whatever happens to the path's text. Names are kept in a deque: resolvePath takes them from the
 * front, and pushNames puts the text of a followed link back at the front. Ordinary links are read
 * and re-walked by their text, after the sticky-directory check in mayFollow. Links on /proc are
 * opened and followed by the kernel instead. locateFile and sameLocation build on the result to
 * tell whether two paths lead to the same file or free name.
 */
#include "files/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

namespace obsgrid {

namespace {

#ifdef O_PATH
constexpr int directoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int directoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Each followed link counts as one hop, ordinary and /proc links alike; one hop past this gives
// ELOOP.
constexpr int maxLinkHops = 40;

// The names of a path, in order; a path that ends in "/" ends in ".", which
// then asks for a directory.
void pushNames(std::deque<std::string>& names, std::string_view path) {
    // Empty parts and "." are dropped, so "a//./b/" gives a, b and a closing "." that asks for a
    // directory. Inserting at the front means a link's names are walked before the names that came
    // after the link.
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= makes the part after the last slash count too: when no slash is left, find returns
    // npos, so slash becomes size and start moves past the end.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = slash + 1;
    }
    if (!path.empty() && (path.back() == '/' || path.ends_with("/.") || path == "."))
        parts.emplace_back(".");
    names.insert(names.begin(), parts.begin(), parts.end());
}

// Replaces the descriptor in `directory` with one on `name` in it.
int enter(int& directory, const char* name) {
    // O_NOFOLLOW makes the open fail if a link was swapped in for the name after resolvePath's
    // fstatat saw a directory there; it is never followed by accident.
    const int next = openat(directory, name, directoryFlags | O_NOFOLLOW);
    if (next < 0) return errno;
    close(directory);
    directory = next;
    return 0;
}

int restartAtRoot(int& directory) {
    const int root = open("/", directoryFlags);
    if (root < 0) return errno;
    close(directory);
    directory = root;
    return 0;
}

constexpr long procSuperMagic = 0x9fa0;

// A directory counts as /proc only when fstatfs succeeds and reports that file system type; a
// failing call counts as not /proc.
bool onProc(int directory) {
    struct statfs fs {};
    return fstatfs(directory, &fs) == 0 && fs.f_type == procSuperMagic;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// For a name in this process's own /proc/PID/fd: the descriptor N it
// names, when N came with the process (every descriptor the program opens
// itself is close-on-exec, and no inherited one can be); EBADF for one the
// program opened, which is no output. -1 for any other name.
int ownDescriptorNamed(int directory, const std::string& name, int& error) {
    int number = -1;
    // The whole name must parse as a non-negative decimal number: "3" gives 3, while "3x", "-1"
    // and "+3" give -1.
    const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (parsed != std::errc() || end != name.data() + name.size() || number < 0) return -1;
    struct stat dir {};
    struct stat own {};
    if (fstat(directory, &dir) != 0) return -1;
    // Only this process's own fd directory (or this thread's) qualifies; another process's
    // /proc/PID/fd/N names a descriptor number that means nothing here.
    const bool ours = (stat("/proc/self/fd", &own) == 0 && sameFile(dir, own)) ||
                      (stat("/proc/thread-self/fd", &own) == 0 && sameFile(dir, own));
    if (!ours) return -1;
    const int flags = fcntl(number, F_GETFD);
    // A descriptor that is not open (-1) or is close-on-exec sets EBADF, which stops the
    // resolution.
    if (flags == -1 || (flags & FD_CLOEXEC) != 0) {
        error = EBADF;
        return -1;
    }
    return number;
}

// The text of a symbolic link, however long: st_size is no guide (it is 0
// for many links of pseudo file systems).
int readLink(int directory, const std::string& name, std::string& target) {
    // The buffer doubles from 256 bytes. A result that fills it may have been cut short, so it is
    // tried again. After the attempt at 2^21 bytes still fills the buffer, the size test gives
    // ENAMETOOLONG.
    for (std::size_t size = 256;; size *= 2) {
        target.resize(size);
        const ssize_t n = readlinkat(directory, name.c_str(), target.data(), size);
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < size) {
            target.resize(static_cast<std::size_t>(n));
            // An empty link text names nothing and is taken as ENOENT.
            return target.empty() ? ENOENT : 0;
        }
        if (size > (1u << 20)) return ENAMETOOLONG;
    }
}

// A link that another user planted in a shared, sticky directory is not followed.
bool mayFollow(int directory, const struct stat& link) {
    struct stat dir {};
    if (fstat(directory, &dir) != 0) return false;
    // Shared means both sticky and writable by others; outside such a directory every link is
    // followed. A failing fstat refuses the link.
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

}  // namespace

// The descriptors move over and are set to -1 in the source, so only one object ever closes them.
ResolvedPath::ResolvedPath(ResolvedPath&& other) noexcept
    : directory(std::exchange(other.directory, -1)),
      name(std::move(other.name)),
      exists(other.exists),
      object(std::exchange(other.object, -1)),
      ownDescriptor(other.ownDescriptor) {}

ResolvedPath& ResolvedPath::operator=(ResolvedPath&& other) noexcept {
    if (this != &other) {
        // The target's own descriptors are closed before it takes the source's, so none of them
        // leaks.
        if (directory >= 0) close(directory);
        if (object >= 0) close(object);
        directory = std::exchange(other.directory, -1);
        name = std::move(other.name);
        exists = other.exists;
        object = std::exchange(other.object, -1);
        ownDescriptor = other.ownDescriptor;
    }
    return *this;
}

ResolvedPath::~ResolvedPath() {
    if (directory >= 0) close(directory);
    if (object >= 0) close(object);
}

int ResolvedPath::stat(struct stat& st) const {
    // A /proc object has no name in a directory and is looked at through its O_PATH descriptor.
    const int status = object >= 0 ? fstat(object, &st)
                                   : fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return status == 0 ? 0 : errno;
}

int resolvePath(const char* path, ResolvedPath& resolved) {
    const std::string_view text = path;
    if (text.empty()) return ENOENT;
    // A relative path starts at the working directory, opened once here, so later changes to the
    // working directory do not affect the walk.
    int directory = open(text.front() == '/' ? "/" : ".", directoryFlags);
    if (directory < 0) return errno;
    std::deque<std::string> names;
    pushNames(names, text);
    int hops = 0;
    int error = 0;
    while (error == 0) {
        if (names.empty()) {
            error = EISDIR;  // "/" itself
            break;
        }
        const std::string name = std::move(names.front());
        names.pop_front();
        // Only the last name may be missing, may be the final file, or may be checked by
        // ownDescriptorNamed; a name before it must lead to a directory.
        const bool last = names.empty();
        if (name == ".") {
            error = last ? EISDIR : 0;
            continue;
        }
        if (name == "..") {
            // ".." is taken from the directory actually reached, after links are followed, as the
            // kernel does, and not by cutting the path's text.
            error = last ? EISDIR : enter(directory, "..");
            continue;
        }
        struct stat st {};
        if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT && last) {
                // A missing last name in an existing directory is a free name: the directory stays
                // open for the caller to create the file in.
                resolved.directory = std::exchange(directory, -1);
                resolved.name = name;
                resolved.exists = false;
                return 0;
            }
            break;
        }
        if (S_ISLNK(st.st_mode) && onProc(directory)) {
            // Followed by the kernel: its text may name no path at all.
            if (++hops > maxLinkHops) {
                error = ELOOP;
                continue;
            }
            const int own = last ? ownDescriptorNamed(directory, name, error) : -1;
            if (error != 0) continue;
            // Unlike every other step, this open has no O_NOFOLLOW, so the kernel follows the
            // /proc link itself.
            const int next = openat(directory, name.c_str(), O_PATH | O_CLOEXEC);
            struct stat to {};
            if (next < 0 || fstat(next, &to) != 0) {
                error = errno;
                if (next >= 0) close(next);
                continue;
            }
            // A directory reached this way replaces the current one, whatever name it would have.
            if (S_ISDIR(to.st_mode)) {
                close(directory);
                directory = next;
                error = last ? EISDIR : 0;
                continue;
            }
            if (!last) {
                close(next);
                error = ENOTDIR;
                continue;
            }
            // For the last step the file has no usable name: object holds it and directory stays
            // -1.
            resolved.ownDescriptor = own;
            resolved.object = next;
            resolved.exists = true;
            close(directory);
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            std::string to;
            if (++hops > maxLinkHops) {
                error = ELOOP;
            } else if (!mayFollow(directory, st)) {
                error = EACCES;
            } else if ((error = readLink(directory, name, to)) == 0) {
                pushNames(names, to);
                // An absolute link text restarts at "/"; a relative one goes on from the directory
                // that holds the link.
                if (to.front() == '/') error = restartAtRoot(directory);
                if (error == 0 && names.empty()) error = EISDIR;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            error = last ? EISDIR : enter(directory, name.c_str());
            continue;
        }
        if (!last) {
            error = ENOTDIR;
            break;
        }
        resolved.directory = std::exchange(directory, -1);
        resolved.name = name;
        resolved.exists = true;
        return 0;
    }
    close(directory);
    return error;
}

FileLocation locateFile(const char* path) {
    FileLocation where;
    ResolvedPath resolved;
    // A directory is a file too: the report may be one, and is then refused.
    struct stat st {};
    // When resolvePath refuses the path (a directory gives EISDIR), stat, which follows links,
    // still tells whether something is there, so a report that is a directory is still recognised.
    if (resolvePath(path, resolved) != 0) {
        if (stat(path, &st) == 0) where = {true, true, st.st_dev, st.st_ino, ""};
        return where;
    }
    if (resolved.exists) {
        if (resolved.stat(st) == 0) where = {true, true, st.st_dev, st.st_ino, ""};
        return where;
    }
    // For a free name, the identity recorded is that of the directory that would hold it, together
    // with the name.
    if (fstat(resolved.directory, &st) == 0)
        where = {true, false, st.st_dev, st.st_ino, resolved.name};
    return where;
}

bool sameLocation(const FileLocation& a, const FileLocation& b) {
    // A location that is not valid never matches, not even another invalid one.
    return a.valid && b.valid && a.exists == b.exists && a.device == b.device &&
           a.inode == b.inode && a.name == b.name;
}

}  // namespace obsgrid
