#include "common/processor_features.h"

#if OBSGRID_VECTOR_DISPATCH && __has_include(<sys/platform/x86.h>)
// Older versions of this header spell C's _Bool even for C++, which Clang refuses.
#if defined(__clang__) && !defined(_Bool)
#define _Bool bool
#define OBSGRID_SPELLED_BOOL
#endif
#include <sys/platform/x86.h>
#ifdef OBSGRID_SPELLED_BOOL
#undef _Bool
#undef OBSGRID_SPELLED_BOOL
#endif
#define OBSGRID_FEATURES_FROM_LIBC 1
#elif OBSGRID_VECTOR_DISPATCH
#include <cpuid.h>
#endif

namespace obsgrid {

namespace {

#if OBSGRID_VECTOR_DISPATCH && defined(OBSGRID_FEATURES_FROM_LIBC)

// The C library has already asked the processor at start-up, and knows
// which features the system enables too: reading its answers costs nothing
// more, which matters on virtual machines, where each question traps to the
// hypervisor.
VectorSupport lookUp() {
    VectorSupport s;
    s.avx2 = CPU_FEATURE_ACTIVE(AVX) && CPU_FEATURE_ACTIVE(AVX2);
    s.x86_64_v3 = s.avx2 && CPU_FEATURE_ACTIVE(FMA) && CPU_FEATURE_ACTIVE(BMI1) &&
                  CPU_FEATURE_ACTIVE(BMI2) && CPU_FEATURE_ACTIVE(F16C) &&
                  CPU_FEATURE_ACTIVE(LZCNT) && CPU_FEATURE_ACTIVE(MOVBE) &&
                  CPU_FEATURE_ACTIVE(POPCNT) && CPU_FEATURE_ACTIVE(SSE4_2) &&
                  CPU_FEATURE_ACTIVE(SSSE3) && CPU_FEATURE_ACTIVE(CMPXCHG16B);
    s.x86_64_v4 = s.x86_64_v3 && CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512BW) &&
                  CPU_FEATURE_ACTIVE(AVX512CD) && CPU_FEATURE_ACTIVE(AVX512DQ) &&
                  CPU_FEATURE_ACTIVE(AVX512VL);
    return s;
}

#elif OBSGRID_VECTOR_DISPATCH

bool bit(unsigned word, int n) { return (word >> n & 1U) != 0; }

// Asks the processor, and the system through XGETBV whether it saves the
// wider registers.
VectorSupport lookUp() {
    VectorSupport s;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return s;
    const unsigned leaf1c = c;
    if (!bit(leaf1c, 27) || !bit(leaf1c, 28)) return s;  // OSXSAVE, AVX
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6U) != 0x6U) return s;  // SSE and AVX state
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return s;
    const unsigned leaf7b = b;
    s.avx2 = bit(leaf7b, 5);
    unsigned extended = 0;
    if (__get_cpuid(0x80000001, &a, &b, &c, &d) != 0) extended = c;
    s.x86_64_v3 = s.avx2 && bit(leaf1c, 12) && bit(leaf7b, 3) && bit(leaf7b, 8) &&
                  bit(leaf1c, 29) && bit(extended, 5) && bit(leaf1c, 22) && bit(leaf1c, 23) &&
                  bit(leaf1c, 20) && bit(leaf1c, 9) && bit(leaf1c, 13);
    s.x86_64_v4 = s.x86_64_v3 && (low & 0xE0U) == 0xE0U && bit(leaf7b, 16) && bit(leaf7b, 30) &&
                  bit(leaf7b, 28) && bit(leaf7b, 17) && bit(leaf7b, 31);
    return s;
}

#else

VectorSupport lookUp() { return {}; }

#endif

}  // namespace

const VectorSupport& vectorSupport() {
    static const VectorSupport support = lookUp();
    return support;
}

}  // namespace obsgrid
