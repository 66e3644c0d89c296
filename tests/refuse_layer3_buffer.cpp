#include "refuse_layer3_buffer.h"

#include <atomic>
#include <cstddef>

// Under a sanitizer calloc must stay the sanitizer's (the memory it hands
// out is freed through the sanitizer's free); otherwise it is the C
// library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELVANE_SANITIZED_CALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELVANE_SANITIZED_CALLOC 1
#endif
#endif
#if defined(QUELVANE_SANITIZED_CALLOC)
extern "C" void* __interceptor_calloc(size_t count, size_t size);
#define QUELVANE_REAL_CALLOC __interceptor_calloc
#else
extern "C" void* __libc_calloc(size_t count, size_t size);
#define QUELVANE_REAL_CALLOC __libc_calloc
#endif

namespace {
std::atomic<bool> refuseLayer3Buffer{false};
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (refuseLayer3Buffer.load() && count == 2 * 32 * 18 && size == 4) return nullptr;
    return QUELVANE_REAL_CALLOC(count, size);
}

namespace quelvane::testing {

RefusingLayer3Buffer::RefusingLayer3Buffer() { refuseLayer3Buffer = true; }
RefusingLayer3Buffer::~RefusingLayer3Buffer() { refuseLayer3Buffer = false; }

}  // namespace quelvane::testing
