#pragma once

#include <sys/types.h>

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "files/descriptor_buffers.h"
#include "files/path_resolution.h"

namespace obsgrid {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileIdentity&) const = default;
};

// What writing to a file takes from it (set-user-ID and set-group-ID bits,
// file capabilities), to be given back once its content is copied in.
struct Privileges {
    unsigned mode = 0;
    std::string capability;  // empty: none
};

// How an output's new content reaches its path.
enum class Delivery {
    // A device, a FIFO (opened without waiting for a reader) or one of the
    // process's own descriptors (/dev/stdout): written as it is, at its
    // offset, never truncated.
    stream,
    // A name not yet taken: the content is made in an anonymous file in its
    // folder, which is linked into place at the commit.
    link,
    // A regular file that a rename replaces without changing anything about
    // it (owner, group, mode, extended attributes and ACL, file flags, links,
    // mount): the content is made in an anonymous file in its folder that
    // has all of these, renamed over the old file at the commit.
    rename,
    // Any other regular file: the content is made in an anonymous file (in
    // its folder, or under $TMPDIR where the folder cannot be written) and
    // copied into the file at the commit, under an exclusive flock.
    inPlace,
};

// One output file, from its opening before the report is read to its
// commit, or to being left as it was after a failure. Until commit() no
// byte at the output's path changes (a stream aside), and nobody but the
// running user can read the new content.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    ~OutputFile();

    // Resolves the path, decides the delivery and makes the anonymous file.
    // Returns 0, or the errno value that says why the path cannot be written.
    int open(const char* path);
    Delivery delivery() const { return delivery_; }
    // The file at the path, when there is one.
    std::optional<FileIdentity> identity() const;

    // Takes the exclusive lock of a file written in place, waiting at most
    // `limit`; `waiting` is called once when the wait begins. Returns 0, or
    // EWOULDBLOCK when another process held it all along.
    int lock(std::chrono::milliseconds limit, const std::function<void()>& waiting);

    // Where the new content goes. Returns 0 or the errno value of the
    // writing when it ends.
    std::ostream& stream() { return *stream_; }
    int finishWriting();

    // Checks, before any output's path changes, what can be checked: that a
    // file written in place can take the new size (the file-size limit and a
    // reservation of its blocks), that a folder still takes a new name, and
    // gives the anonymous file its final mode. Returns 0 or an errno value.
    int prepare();
    // Puts the new content in place: copies it into a file written in place,
    // or links or renames the anonymous file. To be called with interrupts
    // held. Returns 0 or the errno value of the step that failed.
    int commit();

    // After a failure: the path stays as it was.
    void leaveAsItWas();
    // After a failure: the file at the path is left empty (regular files
    // only, and a file in place only once its lock is held).
    void leaveEmpty();

private:
    int openExisting();
    int stageAnonymously(int directory, unsigned mode);
    int stageNamed(unsigned mode);
    int stageElsewhere();
    bool replacementIsExact(const struct stat& old);
    bool stagedMatches(int old) const;
    int prepareRename();
    int prepareInPlace();
    int prepareLink();
    int becomeInPlace();
    int copyIntoPlace();
    int linkIntoPlace();
    void startStream(int fd);
    void removeTemporaryName();
    void closeAll();

    ResolvedPath where_;
    Delivery delivery_ = Delivery::stream;
    int target_ = -1;            // the file itself: a stream, or a file written in place
    int staged_ = -1;            // the new content, anonymous (or under temporaryName_)
    std::string temporaryName_;  // where no anonymous file can be made
    int cleanupSlot_ = -1;
    // for rename, the old file's mode; for a new file under a temporary
    // name, the mode a new file gets (0 where a default ACL decides)
    unsigned finalMode_ = 0;
    bool locked_ = false;
    Privileges kept_;  // of a file written in place, as it was opened
    std::optional<DescriptorWriteBuffer> buffer_;
    std::optional<std::ostream> stream_;
};

}  // namespace obsgrid
