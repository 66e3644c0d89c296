// The columns of one picture, in the order of their frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "picture/spectrum_column.h"

namespace quelvane {

class ColumnStore {
public:
    // The most columns a store holds: 2,048 bytes each, their size in bytes
    // must fit in 32 bits.
    static constexpr size_t capacityLimit = 2'097'151;

    ColumnStore() = default;
    ColumnStore(ColumnStore&& other) noexcept;
    ColumnStore& operator=(ColumnStore&& other) noexcept;

    // Adds a column at the end and returns it for the caller to fill: its
    // entries are unspecified until the caller has written every one. Null,
    // with the store unchanged, when the store cannot grow (memory exhausted
    // or capacityLimit reached).
    SpectrumColumn* extend() noexcept;

    // Copies `column` to the end. False, with the store unchanged, when the
    // store cannot grow.
    bool append(const SpectrumColumn& column) noexcept;

    size_t size() const noexcept { return size_; }
    const SpectrumColumn& columnAt(size_t index) const noexcept { return columns_.get()[index]; }
    // The columns one after the other; null when the store is empty.
    const SpectrumColumn* data() const noexcept { return size_ == 0 ? nullptr : columns_.get(); }

    // Frees the memory; the store is empty again.
    void release() noexcept;

    // Writes columns first to end - 1 as a picture shows them: entry
    // 511 - y of column x at rows[y * pitch + (x - first)], the lowest bin at
    // the bottom. Entries are copied unchanged, top byte included.
    void copyToRows(size_t first, size_t end, uint32_t* rows, size_t pitch) const noexcept;

private:
    struct FreeColumns {
        void operator()(SpectrumColumn* columns) const noexcept { std::free(columns); }
    };

    // A picture of minutes holds tens of megabytes of columns. They live in
    // one block from malloc that grows with realloc: on Linux a block that
    // large is mapped on its own, and realloc moves its pages to the larger
    // block instead of copying them.
    std::unique_ptr<SpectrumColumn, FreeColumns> columns_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace quelvane
