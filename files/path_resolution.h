#pragma once

#include <sys/stat.h>

#include <string>

namespace obsgrid {

// Where a path leads once every symbolic link on the way is followed: a
// name in a directory, held open, so that later steps meet the same
// directory whatever happens to the path's text (and however long it is).
//
// A link under /proc (/proc/self, /proc/self/fd/N, /proc/self/cwd, and
// /dev/stdout or /dev/fd/N through them) is no text to be read: the kernel
// follows it. When the last step is such a link, the path leads to a file
// without a name: `object` holds it, and `directory` is -1.
struct ResolvedPath {
    int directory = -1;  // a descriptor on the directory that holds the name
    std::string name;    // the last name, never "." or ".."
    bool exists = false;
    int object = -1;         // an O_PATH descriptor on a file reached through a /proc link
    int ownDescriptor = -1;  // N, when the path names this process's descriptor N

    // The file's status (not following a last link that is a name's); 0 or errno.
    int stat(struct stat& st) const;

    ResolvedPath() = default;
    ResolvedPath(const ResolvedPath&) = delete;
    ResolvedPath& operator=(const ResolvedPath&) = delete;
    ResolvedPath(ResolvedPath&& other) noexcept;
    ResolvedPath& operator=(ResolvedPath&& other) noexcept;
    ~ResolvedPath();
};

// Resolves `path` as the kernel would open it for writing, one name at a
// time. Returns 0, or the errno value that says why nothing can be written
// there: an empty path (ENOENT), a path that names a directory or ends in
// "/" (EISDIR), a missing directory on the way, too many links (ELOOP), or
// a link it must not follow (EACCES). Like the kernel's protected_symlinks
// rule, but whatever the system's setting: in a sticky directory that
// others can write, a link is followed only when it belongs to the running
// user or to the directory's owner.
int resolvePath(const char* path, ResolvedPath& resolved);

// Where a path leads: an existing file, or a free name in an existing
// directory, once symbolic links on the way are followed.
struct FileLocation {
    bool valid = false;  // false: nothing can be at this path
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;   // of the file, or of the directory that would hold it
    std::string name;  // for a free name
};

FileLocation locateFile(const char* path);

// True when two paths lead to the same file, as the file system decides:
// the same device and inode for files that exist; for a name not yet taken,
// the same directory (device and inode) and the same name.
bool sameLocation(const FileLocation& a, const FileLocation& b);

}  // namespace obsgrid
