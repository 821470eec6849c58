#include "files/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

constexpr int maxLinkHops = 40;

// The names of a path, in order; a path that ends in "/" ends in ".", which
// then asks for a directory.
void pushNames(std::deque<std::string>& names, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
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

// A link that another user planted in a shared, sticky directory is not followed.
bool mayFollow(int directory, const struct stat& link) {
    struct stat dir {};
    if (fstat(directory, &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == geteuid() || link.st_uid == dir.st_uid;
}

}  // namespace

ResolvedPath::ResolvedPath(ResolvedPath&& other) noexcept
    : directory(std::exchange(other.directory, -1)),
      name(std::move(other.name)),
      exists(other.exists) {}

ResolvedPath& ResolvedPath::operator=(ResolvedPath&& other) noexcept {
    if (this != &other) {
        if (directory >= 0) close(directory);
        directory = std::exchange(other.directory, -1);
        name = std::move(other.name);
        exists = other.exists;
    }
    return *this;
}

ResolvedPath::~ResolvedPath() {
    if (directory >= 0) close(directory);
}

int resolvePath(const char* path, ResolvedPath& resolved) {
    const std::string_view text = path;
    if (text.empty()) return ENOENT;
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
        const bool last = names.empty();
        if (name == ".") {
            error = last ? EISDIR : 0;
            continue;
        }
        if (name == "..") {
            error = last ? EISDIR : enter(directory, "..");
            continue;
        }
        struct stat st {};
        if (fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            error = errno;
            if (error == ENOENT && last) {
                resolved.directory = std::exchange(directory, -1);
                resolved.name = name;
                resolved.exists = false;
                return 0;
            }
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            if (++hops > maxLinkHops) {
                error = ELOOP;
            } else if (!mayFollow(directory, st)) {
                error = EACCES;
            } else {
                std::vector<char> target(static_cast<std::size_t>(st.st_size) + 2);
                const ssize_t n =
                    readlinkat(directory, name.c_str(), target.data(), target.size() - 1);
                if (n <= 0) {
                    error = n < 0 ? errno : ENOENT;
                } else {
                    const std::string_view to(target.data(), static_cast<std::size_t>(n));
                    pushNames(names, to);
                    if (to.front() == '/') error = restartAtRoot(directory);
                    if (error == 0 && names.empty()) error = EISDIR;
                }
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

namespace {

// Where a path leads: an existing file, or a free name in an existing directory.
struct Location {
    bool valid = false;  // false: nothing can be at this path
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;   // of the file, or of the directory that would hold it
    std::string name;  // for a free name
};

Location locate(const char* path) {
    Location where;
    ResolvedPath resolved;
    // A directory is a file too: the report may be one, and is then refused.
    struct stat st {};
    if (resolvePath(path, resolved) != 0) {
        if (stat(path, &st) == 0) where = {true, true, st.st_dev, st.st_ino, ""};
        return where;
    }
    if (resolved.exists) {
        if (fstatat(resolved.directory, resolved.name.c_str(), &st, 0) == 0)
            where = {true, true, st.st_dev, st.st_ino, ""};
        return where;
    }
    if (fstat(resolved.directory, &st) == 0)
        where = {true, false, st.st_dev, st.st_ino, resolved.name};
    return where;
}

}  // namespace

bool namesSameFile(const char* a, const char* b) {
    const Location first = locate(a);
    const Location second = locate(b);
    return first.valid && second.valid && first.exists == second.exists &&
           first.device == second.device && first.inode == second.inode &&
           first.name == second.name;
}

}  // namespace obsgrid
