#include "files/commit.h"

#include <cerrno>

#include "files/interrupts.h"

namespace obsgrid {

namespace {

bool isStream(const OutputFile& file) { return file.delivery() == Delivery::stream; }

int writeContent(std::vector<OutputFile>& files, std::size_t i, const ContentWriter& write) {
    write(i, files[i].content());
    return files[i].finishWriting();
}

// The order of step 4: 0 in place, 1 linked or renamed, 2 created only, 3 appended.
int commitGroup(const OutputFile& file) {
    if (file.delivery() == Delivery::append) return 3;
    if (file.createsOnly()) return 2;
    return file.delivery() == Delivery::inPlace ? 0 : 1;
}

}  // namespace

CommitOutcome commitOutputs(std::vector<OutputFile>& files, const ContentWriter& write,
                            const NameTaken& nameTaken) {
    CommitOutcome outcome;
    const auto fail = [&](std::size_t i, int error) {
        outcome.error = error;
        outcome.failed = i;
        return outcome;
    };
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!isStream(files[i]) && !files[i].contentWritten())
            if (const int error = writeContent(files, i, write)) return fail(i, error);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (const int error = files[i].prepare()) return fail(i, error);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (isStream(files[i]))
            if (const int error = writeContent(files, i, write)) return fail(i, error);

    const InterruptsHeld held;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (isStream(files[i])) outcome.written.push_back(i);
    for (int group = 0; group < 4; ++group)
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!isStream(files[i]) && commitGroup(files[i]) == group) order.push_back(i);
    std::vector<std::size_t> appended;
    for (const std::size_t i : order) {
        int error = files[i].commit();
        if (error == EEXIST && files[i].createsOnly() && nameTaken) {
            error = nameTaken(i);
            if (error == 0) error = files[i].commit();
        }
        if (error != 0) {
            for (const std::size_t k : appended) {
                files[k].undoAppend();
                std::erase(outcome.written, k);
            }
            return fail(i, error);
        }
        if (files[i].delivery() == Delivery::append) appended.push_back(i);
        outcome.written.push_back(i);
    }
    // Only now are the replaced files let go: freeing their blocks may wait
    // for the disk (a discard), which would otherwise hold back the next
    // name, and the new contents' writes, started by each rename, are under
    // way meanwhile.
    for (const std::size_t i : order) files[i].release();
    outcome.written.clear();
    return outcome;
}

}  // namespace obsgrid
