#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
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

// Writes the content of output i to its stream for each i.
using ContentWriter = std::function<void(std::size_t i, std::ostream& out)>;

// Puts every output's new content at its path, all or nothing as far as the
// kernel allows:
// 1. each output's content is written where nobody sees it (streams aside);
// 2. everything that can fail is checked before any path changes;
// 3. the streams (devices, FIFOs, own descriptors) are written, as they are;
// 4. with interrupts held, the files written in place get their content
//    copied in, and then the others are linked or renamed into place.
// A failure in steps 1 to 3 leaves every path as it was (a stream keeps what
// it was sent); the caller then decides what a failed run leaves.
CommitOutcome commitOutputs(std::vector<OutputFile>& files, const ContentWriter& write);

}  // namespace obsgrid
