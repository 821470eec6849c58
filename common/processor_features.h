#pragma once

// A few loops have faster forms for wider vector instructions. Which form
// runs is decided on the loop's first call, from what the processor and the
// system offer; nothing is asked of the processor at start-up, so a run
// that never reaches such a loop pays nothing for it.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define OBSGRID_VECTOR_DISPATCH 1
#else
#define OBSGRID_VECTOR_DISPATCH 0
#endif

namespace obsgrid {

struct VectorSupport {
    bool avx2 = false;
    // the x86-64 feature levels as the compilers name them: v3 adds FMA,
    // BMI and the like to AVX2, v4 the common AVX-512 sets
    bool x86_64_v3 = false;
    bool x86_64_v4 = false;
};

// What this processor and system support, looked up once, on the first call.
const VectorSupport& vectorSupport();

}  // namespace obsgrid
