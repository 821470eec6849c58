#include "files/commit.h"

#include "files/interrupts.h"

namespace obsgrid {

namespace {

bool isStream(const OutputFile& file) { return file.delivery() == Delivery::stream; }

int writeContent(std::vector<OutputFile>& files, std::size_t i, const ContentWriter& write) {
    write(i, files[i].stream());
    return files[i].finishWriting();
}

}  // namespace

CommitOutcome commitOutputs(std::vector<OutputFile>& files, const ContentWriter& write) {
    CommitOutcome outcome;
    const auto fail = [&](std::size_t i, int error) {
        outcome.error = error;
        outcome.failed = i;
        return outcome;
    };
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!isStream(files[i]))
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
    for (const bool inPlace : {true, false})
        for (std::size_t i = 0; i < files.size(); ++i)
            if (!isStream(files[i]) && (files[i].delivery() == Delivery::inPlace) == inPlace)
                order.push_back(i);
    for (const std::size_t i : order) {
        if (const int error = files[i].commit()) return fail(i, error);
        outcome.written.push_back(i);
    }
    outcome.written.clear();
    return outcome;
}

}  // namespace obsgrid
