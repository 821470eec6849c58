#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "files/output_file.h"

namespace obsgrid {

// What became of a run's outputs.
struct CommitOutcome {
    int error = 0;           // 0 when every output holds its new content
    std::size_t failed = 0;  // the output whose step failed, when error != 0
    // The outputs that hold their new content although the commit failed:
    // only a fault that no check before it could foresee leaves any.
    std::vector<std::size_t> written;
};

// Writes the content of output i to `out`, for each i.
using ContentWriter = std::function<void(std::size_t i, TextOut& out)>;

// Called when output i, a file that may only be created, finds its name
// taken at the commit: returns 0 once the output is ready to be committed
// again (opened anew, locked, its content written and prepared), or an
// errno value.
using NameTaken = std::function<int(std::size_t i)>;

// Puts every output's new content at its path, all or nothing as far as the
// kernel allows:
// 1. each output's content is written where nobody sees it (streams aside);
// 2. everything that can fail is checked before any path changes;
// 3. the streams (devices, FIFOs, own descriptors) are written, as they are;
// 4. with interrupts held, the files written in place get their content
//    copied in, the others are linked or renamed into place, and last the
//    new files that may only be created are linked and the appends made.
// Content written before the call (contentWritten()) is not written again.
// A failure in steps 1 to 3 leaves every path as it was (a stream keeps what
// it was sent); the caller then decides what a failed run leaves. A failure
// in step 4 takes back the appends already made.
CommitOutcome commitOutputs(std::vector<OutputFile>& files, const ContentWriter& write,
                            const NameTaken& nameTaken = {});

}  // namespace obsgrid
