/*
 * Reports AVX2 support, asking the processor once and keeping the answer in a static.
 */
#include "platform/processor.h"

namespace quelvane {

bool HasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

}  // namespace quelvane
