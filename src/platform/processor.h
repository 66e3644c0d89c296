// What the processor the library runs on can do, asked once per process.
#pragma once

namespace quelvane {

// True on an x86-64 processor with AVX2, where the code paths compiled for
// it may run; false elsewhere.
bool HasAvx2() noexcept;

}  // namespace quelvane
