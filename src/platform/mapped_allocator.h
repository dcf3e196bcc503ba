#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace tallyforge {

// An allocator that maps every block straight from the kernel and unmaps it when freed, for the
// large buffers a pass builds on its own thread. From malloc such a buffer would end at the top of
// that thread's arena, which malloc_trim does not return, so each arena a pass had used would keep
// a buffer resident after the pass (three 17 MB RAW frames after a few runs).
template <class T>
struct MappedAllocator {
    using value_type = T;

    MappedAllocator() noexcept = default;
    template <class U>
    MappedAllocator(const MappedAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count == 0) count = 1;
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* block =
            ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        ::munmap(block, (count == 0 ? 1 : count) * sizeof(T));
    }

    template <class U>
    bool operator==(const MappedAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using MappedVector = std::vector<T, MappedAllocator<T>>;

}  // namespace tallyforge
