// Makes the decoder run out of memory part-way through a file. A test
// program that links refuse_layer3_buffer.cpp replaces calloc: while a
// RefusingLayer3Buffer lives, calloc refuses the decoder's Layer III overlap
// buffer (2 x 32 x 18 samples), which the decoder allocates only when the
// first Layer III frame arrives, in the fixture layer2_then_3.mp3 after the
// Layer II frames at its start.
#pragma once

namespace quelvane::testing {

class RefusingLayer3Buffer {
public:
    RefusingLayer3Buffer();
    RefusingLayer3Buffer(const RefusingLayer3Buffer&) = delete;
    RefusingLayer3Buffer& operator=(const RefusingLayer3Buffer&) = delete;
    ~RefusingLayer3Buffer();
};

}  // namespace quelvane::testing
