// Large buffers that are filled from end to end: the column store and the
// picture's raster.
#pragma once

#include <cstddef>
#include <memory>

namespace quelvane {

// Asks the system to back the whole pages inside [address, address + bytes)
// with huge pages where it can, before they are first written: a buffer of
// tens of megabytes then takes one page fault per 2 MiB instead of one per
// 4 KiB. Only a hint: where the system does not take it, nothing changes.
void AdviseHugePages(void* address, size_t bytes) noexcept;

// The standard allocator, with the advice given for every block it hands
// out: a container grows into fresh memory that takes huge pages from the
// first element copied into it.
template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        T* block = std::allocator<T>{}.allocate(count);
        AdviseHugePages(block, count * sizeof(T));
        return block;
    }

    void deallocate(T* block, size_t count) noexcept { std::allocator<T>{}.deallocate(block, count); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

}  // namespace quelvane
