// DarwFreqPicture on arbitrary file contents and window arguments. The first
// bytes choose the window and where the picture goes; the rest is the file.
// Whatever they are, the call returns 0 (a regular file is read to its end),
// exactly one JPEG picture of the expected height and a possible width is
// written, and no temporary file is left behind.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "quelvane.h"

using namespace quelvane::fuzz;

namespace {

constexpr size_t argumentBytes = 4;

// Window starts that matter: the first frames, a few later ones, and the
// unsigned values from which no frame is ever drawn.
uint32_t FirstFrame(uint8_t choice)
{
    static constexpr uint32_t far[] = {0x7FFF'FFFFu, 0x8000'0000u, 0xFFFF'FFFFu};
    if (choice >= 0xFD) return far[choice - 0xFD];
    return choice % 40;
}

// Small limits keep the pictures narrow; negative ones admit no column.
int32_t MaxColumns(uint8_t choice)
{
    return static_cast<int8_t>(choice) / 4;
}

std::string ReadAll(const std::filesystem::path& file)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
        char block[65536];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

// The width and height in the frame header of a baseline JPEG; 0, 0 if
// there is none.
std::pair<int, int> JpegSize(const std::string& bytes)
{
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<uint8_t>(bytes[i]) != 0xFF) return {0, 0};
        const auto marker = static_cast<uint8_t>(bytes[i + 1]);
        const size_t length = (static_cast<uint8_t>(bytes[i + 2]) << 8) | static_cast<uint8_t>(bytes[i + 3]);
        if (marker == 0xC0) {
            const int height = (static_cast<uint8_t>(bytes[i + 5]) << 8) | static_cast<uint8_t>(bytes[i + 6]);
            const int width = (static_cast<uint8_t>(bytes[i + 7]) << 8) | static_cast<uint8_t>(bytes[i + 8]);
            return {width, height};
        }
        i += 2 + length;
    }
    return {0, 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < argumentBytes) return -1;
    static const ScratchFolder folder("quelvane-fuzz-picture");
    static const std::filesystem::path input = folder.path() / "input.mp3";
    static const std::filesystem::path pictures = folder.path() / "pictures";
    static const std::u16string inputName = U16(input);
    folder.empty();
    std::filesystem::create_directory(pictures);

    const uint32_t firstFrame = FirstFrame(data[0]);
    const int32_t maxColumns = MaxColumns(data[1]);
    // Into the folder, to a new file, through a folder that does not exist
    // (so the fallback next to the input serves), or with no outPath at all.
    const std::u16string into = U16(pictures);
    const std::u16string asFile = U16(pictures / "picture.jpg");
    const std::u16string missing = U16(folder.path() / "missing" / "picture.jpg");
    const char16_t* outPaths[] = {into.c_str(), asFile.c_str(), missing.c_str(), nullptr};
    const char16_t* outPath = outPaths[data[2] % 4];
    const std::filesystem::path expected[] = {pictures / "input.jpg", pictures / "picture.jpg",
                                              folder.path() / "input.jpg", folder.path() / "input.jpg"};
    WriteFile(input, data + argumentBytes, size - argumentBytes);

    const int32_t result = DarwFreqPicture(inputName.c_str(), outPath, firstFrame, maxColumns);
    FUZZ_CHECK(result == 0);

    // Exactly the input and the picture folder, and the one picture.
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (entry.path() != input && entry.path() != pictures) written.push_back(entry.path());
    }
    FUZZ_CHECK(written.size() == 1);
    FUZZ_CHECK(written[0] == expected[data[2] % 4]);

    const std::string jpeg = ReadAll(written[0]);
    FUZZ_CHECK(jpeg.size() > 4 && jpeg.compare(0, 3, "\xFF\xD8\xFF") == 0);
    FUZZ_CHECK(jpeg.compare(jpeg.size() - 2, 2, "\xFF\xD9") == 0);
    const auto [width, height] = JpegSize(jpeg);
    FUZZ_CHECK(height == 512);
    FUZZ_CHECK(width >= 50);
    if (maxColumns < 0) FUZZ_CHECK(width == 50);
    if (maxColumns > 0) FUZZ_CHECK(width <= 50 + maxColumns);
    if (firstFrame >= 0x8000'0000u) FUZZ_CHECK(width == 50);
    return 0;
}
