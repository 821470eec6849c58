#pragma once

#include <sys/types.h>

#include <chrono>
#include <compare>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/descriptor_io.h"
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
    // A regular file that takes new records at its end (--append): the bytes
    // to add are made in an anonymous file; at the commit, under an exclusive
    // flock, they are written after the file's old end and made durable, and
    // then the header's changes, each made durable in turn.
    append,
};

// How an existing regular file is to take the new content.
enum class OpenMode {
    replace,
    // added at its end (Delivery::append); a file that does not exist is
    // linked into place only while its name is free
    append,
};

// A change to the header of a file that takes an append: `bytes` written at `offset`.
struct HeaderChange {
    off_t offset = 0;
    std::string bytes;
};

// A stretch of the staged content.
struct StagedPiece {
    off_t from = 0;
    off_t size = 0;
};

// What an append writes: the pieces of the staged content one after the
// other from `at`, the file's old end, then each header change in turn.
struct AppendPlan {
    std::vector<StagedPiece> pieces;
    off_t at = 0;
    std::vector<HeaderChange> changes;

    off_t size() const {
        off_t total = 0;
        for (const StagedPiece& p : pieces) total += p.size;
        return total;
    }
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
    int open(const char* path, OpenMode mode = OpenMode::replace);
    Delivery delivery() const { return delivery_; }
    // A new file under OpenMode::append, which is put in place only while
    // its name is free.
    bool createsOnly() const { return createsOnly_; }
    // Whether a file now stands at the path of such a new file.
    bool nameTaken() const;
    // Opens the path again in the same mode, for a file that another
    // process has created meanwhile. Returns 0 or an errno value.
    int reopen();
    // The file at the path and the staged content, open for reading: for
    // an append, which looks at both headers.
    int existingFile() const { return target_; }
    int stagedContent() const { return staged_; }
    // Whether the content has been written and finished.
    bool contentWritten() const { return written_; }
    // What the commit of an append writes; set before prepare().
    void planAppend(AppendPlan plan) { plan_ = std::move(plan); }
    // Takes back a committed append: the header's old bytes durably first,
    // then the file cut back to its old end. Returns 0 or an errno value.
    int undoAppend();
    // The file at the path, when there is one.
    std::optional<FileIdentity> identity() const;

    // Takes the exclusive lock of a file written in place, waiting at most
    // `limit`; `waiting` is called once when the wait begins. Returns 0, or
    // EWOULDBLOCK when another process held it all along.
    int lock(std::chrono::milliseconds limit, const std::function<void()>& waiting);

    // Where the new content goes. Returns 0 or the errno value of the
    // writing when it ends.
    TextOut& content() { return *writer_; }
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
    // After every output's commit: closes the file, and the one it replaced,
    // whose blocks are freed then (an append stays open until the run ends).
    void release();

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
    int lookAtCurrent(bool& same, bool& matches) const;
    int prepareInPlace();
    int prepareLink();
    int becomeInPlace();
    int copyIntoPlace();
    int openForAppend();
    int appendInPlace();
    int copyStaged();
    int linkIntoPlace();
    int renameTemporaryName();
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
    const char* path_ = nullptr;
    OpenMode mode_ = OpenMode::replace;
    bool createsOnly_ = false;
    bool written_ = false;
    AppendPlan plan_;
    // for a committed append: the header's bytes as they were, in the order written
    std::vector<HeaderChange> oldHeader_;
    bool appended_ = false;
    std::optional<DescriptorWriter> writer_;
};

}  // namespace obsgrid
