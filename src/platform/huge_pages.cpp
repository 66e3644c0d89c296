#include "platform/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quelvane {

void AdviseHugePages([[maybe_unused]] void* address, [[maybe_unused]] size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Below one huge page there is nothing to gain.
    constexpr size_t hugePage = size_t{2} << 20;
    if (address == nullptr || bytes < hugePage) return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return;
    const auto page = static_cast<uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<uintptr_t>(address);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t end = (begin + bytes) / page * page;
    if (end <= first) return;
    // The advice can fail (a kernel without transparent huge pages): the
    // buffer then simply keeps its small pages.
    static_cast<void>(::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE));
#endif
}

}  // namespace quelvane
