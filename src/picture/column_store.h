// The columns of one picture, in the order of their frames.
#pragma once

#include <cstddef>
#include <vector>

#include "picture/spectrum_column.h"

namespace quelvane {

class ColumnStore {
public:
    // The most columns a store holds: 2,048 bytes each, their size in bytes
    // must fit in 32 bits.
    static constexpr size_t capacityLimit = 2'097'151;

    // Copies `column` to the end. False, with the store unchanged, when the
    // store cannot grow (memory exhausted or capacityLimit reached).
    bool append(const SpectrumColumn& column) noexcept;

    size_t size() const noexcept { return columns_.size(); }
    const SpectrumColumn& columnAt(size_t index) const noexcept { return columns_[index]; }

    // Frees the memory; the store is empty again.
    void release() noexcept;

private:
    std::vector<SpectrumColumn> columns_;
};

}  // namespace quelvane
