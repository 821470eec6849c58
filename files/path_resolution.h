#pragma once

#include <string>

namespace obsgrid {

// Where a path leads once every symbolic link on the way is followed: a
// name in a directory, held open, so that later steps meet the same
// directory whatever happens to the path's text (and however long it is).
struct ResolvedPath {
    int directory = -1;  // a descriptor on the directory that holds the name
    std::string name;    // the last name, never "." or ".."
    bool exists = false;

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

// True when the two paths lead to the same file, as the file system decides:
// the same device and inode for files that exist; for a name not yet taken,
// the same directory (device and inode) and the same name, once symbolic
// links on the way are followed.
bool namesSameFile(const char* a, const char* b);

}  // namespace obsgrid
