// Quelvane on arbitrary file contents: whatever the bytes, the call returns,
// and the report it writes is well formed.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "quelvane.h"

using namespace quelvane::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder("quelvane-fuzz-cutoff");
    static const std::filesystem::path input = folder.path() / "input.mp3";
    static const std::u16string inputName = U16(input);
    WriteFile(input, data, size);

    constexpr int32_t untouched = -7;
    int32_t report[19];
    for (int32_t& value : report) value = untouched;
    const int32_t result = Quelvane(inputName.c_str(), report);

    // A regular file is read to its end: only a read error or the decoder
    // running out of memory would fail the call, and neither happens here.
    FUZZ_CHECK(result == 0);
    const int32_t frames = report[0];
    FUZZ_CHECK(frames >= 0);
    for (int k = 0; k < 9; ++k) {
        FUZZ_CHECK(report[1 + 2 * k] == 12000 + 1000 * k);
        const int32_t count = report[2 + 2 * k];
        FUZZ_CHECK(count >= 0 && count <= frames);
        // A frame that reached a label also reached every lower one.
        if (k > 0) FUZZ_CHECK(count <= report[2 * k]);
    }
    return 0;
}
