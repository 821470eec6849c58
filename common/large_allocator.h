#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace obsgrid {

// An allocator for buffers of megabytes: they are mapped in 2 MiB pieces
// that the kernel may back with huge pages, so that first touching them
// costs a few page faults instead of thousands. Small buffers come from
// the usual allocator.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    static constexpr std::size_t hugePage = std::size_t{2} << 20;

    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}

    static std::size_t mappedSize(std::size_t n) {
        return (n * sizeof(T) + hugePage - 1) / hugePage * hugePage;
    }

    T* allocate(std::size_t n) {
        if (n * sizeof(T) < hugePage) return std::allocator<T>().allocate(n);
        // Mapped a huge page larger, and trimmed to start on a huge page's
        // boundary: only whole, aligned huge pages can back it.
        const std::size_t size = mappedSize(n);
        void* p = mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + hugePage - 1) / hugePage * hugePage;
        if (aligned != start) munmap(p, aligned - start);
        if (const std::size_t tail = hugePage - (aligned - start); tail != 0)
            munmap(reinterpret_cast<void*>(aligned + size), tail);
        p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
        madvise(p, size, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < hugePage) {
            std::allocator<T>().deallocate(p, n);
        } else {
            munmap(p, mappedSize(n));
        }
    }

    template <typename U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace obsgrid
