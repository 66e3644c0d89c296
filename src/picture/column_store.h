// The columns of one picture, in the order of their frames.
#pragma once

#include <cstddef>
#include <vector>

#include "picture/spectrum_column.h"
#include "platform/huge_pages.h"

namespace quelvane {

class ColumnStore {
public:
    // The most columns a store holds: 2,048 bytes each, their size in bytes
    // must fit in 32 bits.
    static constexpr size_t capacityLimit = 2'097'151;

    // Adds a column at the end and returns it for the caller to fill (it
    // starts black). Null, with the store unchanged, when the store cannot
    // grow (memory exhausted or capacityLimit reached).
    SpectrumColumn* extend() noexcept;

    // Copies `column` to the end. False, with the store unchanged, when the
    // store cannot grow.
    bool append(const SpectrumColumn& column) noexcept;

    size_t size() const noexcept { return columns_.size(); }
    const SpectrumColumn& columnAt(size_t index) const noexcept { return columns_[index]; }

    // Frees the memory; the store is empty again.
    void release() noexcept;

private:
    // A picture of minutes holds tens of megabytes of columns.
    std::vector<SpectrumColumn, HugePageAllocator<SpectrumColumn>> columns_;
};

}  // namespace quelvane
