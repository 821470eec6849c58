#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/descriptor_buffers.h"
#include "files/path_resolution.h"

namespace obsgrid {

// One output file: opened before the report is read, written once the run's
// results are ready, then put in place; or, after a failure, left as it was.
//
// A regular file whose replacement loses nothing (one link, no ACL or other
// extended attribute, the running user's, with the group a new file would
// get, not a mount point), or a name not yet taken, is written under a
// temporary name in its directory and renamed into place when whole, so
// that a reader, or a second run writing the same name, never sees a torn
// file. Any other regular file is written in place under an exclusive lock
// (flock) held from open to close, and truncated only once its content is
// ready, so that parallel runs take turns. A symbolic link is followed to
// its target and stays a link; a FIFO (opened without waiting for a reader)
// or a device is written as it is.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    ~OutputFile();

    // Makes the temporary file, or opens the file in place without
    // truncating it. Returns 0, or the errno value that says why the path
    // cannot be written.
    int open(const char* path);
    bool writtenInPlace() const { return temporary_.empty(); }

    // The stream to write the content to: the temporary file's, or the
    // file's own, emptied first (a FIFO or device is not emptied). Returns
    // 0 or the errno value of the truncation.
    int start();
    std::ostream& stream() { return *stream_; }
    // Ends the writing. Returns 0, or the errno value of the write that failed.
    int finish();
    // Puts a temporary file in place by rename, or, where the rename fails
    // (a mount point it could not tell), by copying it into the file in
    // place. Returns 0, or the errno value of the step that failed.
    int commit();

    // After a failure: the file at the path is left empty (regular files
    // only), as if the run had truncated it.
    void leaveEmpty();
    // After a failure: the file at the path stays as it was, unless it was
    // being written in place, when it is emptied rather than left torn.
    void discard();

    // For taking the locks of several files in one order: the device and
    // inode of a file written in place, or none.
    std::optional<std::pair<unsigned long, unsigned long>> lockIdentity() const;
    // Takes the exclusive lock of a regular file written in place.
    void lock();

private:
    int openInPlace(int flags);
    bool makeTemporary(unsigned mode);
    void removeTemporary();
    int copyIntoPlace();
    void closeDescriptors();

    ResolvedPath where_;
    std::string temporary_;  // the temporary file's name in where_.directory; empty in place
    int cleanupSlot_ = -1;
    int fd_ = -1;
    bool regularInPlace_ = false;
    bool started_ = false;
    std::optional<DescriptorWriteBuffer> buffer_;
    std::optional<std::ostream> stream_;
};

// Takes the locks of the files written in place, in the order of their
// device and inode, so that two runs that share files never wait on each other.
void lockInPlaceFiles(std::vector<OutputFile>& files);

}  // namespace obsgrid
