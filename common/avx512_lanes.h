#pragma once

// What the loops written for AVX-512 share: the target they are compiled
// for, and constants in every lane. Only where vector forms are dispatched.

#include "common/processor_features.h"

#if OBSGRID_VECTOR_DISPATCH
#include <immintrin.h>

#include <cstdint>

#define OBSGRID_AVX512 gnu::target("avx512f,avx512cd,avx512dq,avx512bw,avx512vl")

namespace obsgrid::avx512 {

// `v` in every lane, loaded from constant data: put together in registers
// instead, each would cost two instructions of every pass.
template <std::uint64_t v>
alignas(64) constexpr std::uint64_t inEveryLane[8] = {v, v, v, v, v, v, v, v};

template <std::uint64_t v>
[[OBSGRID_AVX512]] inline __m512i all() {
    return _mm512_load_si512(inEveryLane<v>);
}

}  // namespace obsgrid::avx512

#endif
