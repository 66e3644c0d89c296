#include "picture/column_store.h"

#include <algorithm>
#include <new>

namespace quelvane {

namespace {

// Room for the first columns: 128 KiB, about a second and a half of audio.
constexpr size_t initialCapacity = 64;

}  // namespace

SpectrumColumn* ColumnStore::extend() noexcept
{
    if (columns_.size() >= capacityLimit) return nullptr;
    try {
        // Doubling keeps appends amortised constant-time; the last step is
        // capped so the store never reserves room it may not fill.
        if (columns_.size() == columns_.capacity()) {
            columns_.reserve(std::min(std::max(columns_.capacity() * 2, initialCapacity), capacityLimit));
        }
        return &columns_.emplace_back();
    } catch (const std::bad_alloc&) {
        // A failed reallocation leaves the stored columns where they were.
        return nullptr;
    }
}

bool ColumnStore::append(const SpectrumColumn& column) noexcept
{
    SpectrumColumn* end = extend();
    if (end == nullptr) return false;
    *end = column;
    return true;
}

void ColumnStore::release() noexcept
{
    // Assigning an empty vector frees the buffer; clear() alone would keep it.
    columns_ = decltype(columns_)();
}

}  // namespace quelvane
