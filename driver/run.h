#pragma once

#include "common/text_out.h"

namespace obsgrid {

// One whole conversion: `argv` as the entry point receives it. Messages go to
// `out` and `err`; the result is the exit status.
int run(int argc, const char* const argv[], TextOut& out, TextOut& err);

}  // namespace obsgrid
