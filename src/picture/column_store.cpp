#include "picture/column_store.h"

#include <algorithm>
#include <utility>

namespace quelvane {

namespace {

// Room for the first columns: 128 KiB, about a second and a half of audio.
constexpr size_t initialCapacity = 64;

}  // namespace

ColumnStore::ColumnStore(ColumnStore&& other) noexcept
    : columns_(std::move(other.columns_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

ColumnStore& ColumnStore::operator=(ColumnStore&& other) noexcept
{
    columns_ = std::move(other.columns_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
}

SpectrumColumn* ColumnStore::extend() noexcept
{
    if (size_ >= capacityLimit) return nullptr;
    if (size_ == capacity_) {
        // Doubling keeps appends amortised constant-time; the last step is
        // capped so the store never reserves room it may not fill.
        const size_t capacity = std::min(std::max(capacity_ * 2, initialCapacity), capacityLimit);
        // A failed realloc leaves the stored columns where they were.
        void* grown = std::realloc(columns_.get(), capacity * sizeof(SpectrumColumn));
        if (grown == nullptr) return nullptr;
        static_cast<void>(columns_.release());
        columns_.reset(static_cast<SpectrumColumn*>(grown));
        capacity_ = capacity;
    }
    // The caller writes the whole column, so it is not cleared first: a
    // picture of minutes would write its megabytes twice.
    return columns_.get() + size_++;
}

bool ColumnStore::append(const SpectrumColumn& column) noexcept
{
    SpectrumColumn* end = extend();
    if (end == nullptr) return false;
    *end = column;
    return true;
}

void ColumnStore::copyToRows(size_t first, size_t end, uint32_t* rows, size_t pitch) const noexcept
{
    for (size_t x = first; x < end; ++x) {
        const SpectrumColumn& column = columnAt(x);
        uint32_t* pixel = rows + (x - first);
        for (int y = 0; y < columnHeight; ++y, pixel += pitch) *pixel = column[columnHeight - 1 - y];
    }
}

void ColumnStore::release() noexcept
{
    columns_.reset();
    size_ = 0;
    capacity_ = 0;
}

}  // namespace quelvane
