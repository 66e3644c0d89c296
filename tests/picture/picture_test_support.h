// Helpers for the drawing tests: synthetic column stores, scratch
// directories and decoders that read saved pictures back.
#pragma once

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "picture/column_store.h"

namespace quelvane::testing {

// Column x, entry k: distinct for every (x, k) of a picture up to 65,535
// columns wide.
inline uint32_t SyntheticEntry(size_t x, int k)
{
    // The column number plus one fills the upper 16 bits and the entry index times 0x21 the lower
    // 16; for example, x = 0, k = 2 gives 0x0001'0042.
    return (static_cast<uint32_t>(x + 1) << 16) | (static_cast<uint32_t>(k) * 0x21 & 0xFFFF);
}

// `columns` columns of synthetic entries; column 1 also carries a top byte,
// which the picture must store as it is.
inline ColumnStore SyntheticStore(size_t columns)
{
    ColumnStore store;
    SpectrumColumn column;
    for (size_t x = 0; x < columns; ++x) {
        // For x = 1 the upper half is 0x0002, so the top byte is zero before 0xAB is ORed in and
        // the entry keeps both parts intact.
        for (int k = 0; k < columnHeight; ++k) column[k] = SyntheticEntry(x, k) | (x == 1 ? 0xAB00'0000u : 0u);
        // The store may refuse a column; the loop then stops, so the result can hold fewer columns
        // than asked for, which callers check with size().
        if (!store.append(column)) break;
    }
    // Columns that were appended are all copies of the one local column, refilled on each pass.
    return store;
}

inline ColumnStore ConstantStore(size_t columns, uint32_t entry)
{
    ColumnStore store;
    SpectrumColumn column;
    // Every entry of every column holds the same value.
    column.fill(entry);
    for (size_t x = 0; x < columns; ++x) {
        if (!store.append(column)) break;
    }
    return store;
}

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvane-picture-XXXXXX").string();
        // If mkdtemp fails, path_ stays empty: the destructor then removes nothing, and operator/
        // gives a path relative to the working directory.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    // Copying is deleted so that only one object ever removes the directory.
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing while a failing test is
        // unwinding.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // The names of everything in the directory, hidden files included.
    std::set<std::string> entries() const { return Entries(path_); }

    static std::set<std::string> Entries(const std::filesystem::path& directory)
    {
        std::set<std::string> names;
        // directory_iterator skips "." and "..", and throws if the directory does not exist.
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // rows of red, green, blue triples

    uint32_t at(int x, int y) const
    {
        // Rows are width triples long, so pixel (x, y) starts at byte (y * width + x) * 3; there
        // is no bounds check.
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
        // Gives 0xRRGGBB with a zero top byte, which tests compare with pixels masked to 24 bits.
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

namespace detail {

struct JpegReadErrors {
    // Must stay the first member: libjpeg passes back the address of manager, and JumpOnJpegError
    // casts it to the whole struct to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] inline void JumpOnJpegError(j_common_ptr info)
{
    // libjpeg's error exit must not return, so control goes back to the setjmp in ReadJpeg, which
    // then returns false.
    std::longjmp(reinterpret_cast<JpegReadErrors*>(info->err)->jump, 1);
}

inline void IgnoreJpegMessage(j_common_ptr)
{
}

inline bool ReadJpeg(jpeg_decompress_struct& info, JpegReadErrors& errors, std::FILE* file, DecodedPicture& out)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOnJpegError;
    // Warnings are dropped so that reading a file prints nothing.
    errors.manager.output_message = IgnoreJpegMessage;
    // Armed before jpeg_create_decompress, so an error at any later step lands here; the caller
    // still calls jpeg_destroy_decompress afterwards.
    if (setjmp(errors.jump) != 0) return false;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Set after the header is read and before decompression starts, so every file comes out as RGB
    // triples, a grayscale one included.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    while (info.output_scanline < info.output_height) {
        // Each pass reads the next scanline straight into its row of out.rgb, at output_scanline
        // times the row length in bytes.
        JSAMPROW row = &out.rgb[static_cast<size_t>(info.output_scanline) * static_cast<size_t>(out.width) * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

[[noreturn]] inline void JumpOnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}
inline void IgnorePngWarning(png_structp, png_const_charp)
{
}

inline bool ReadPng(png_structp png, png_infop info, std::FILE* file, DecodedPicture& out)
{
    // libpng jumps here from JumpOnPngError on any error, making ReadPng return false.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    // Lifts libpng's default limits on width and height so that the 1,000,001-pixel-wide test
    // picture can be read.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    // Only 8-bit RGB without alpha or palette is read; anything else is refused, since the
    // three-byte rows assume that layout.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) return false;
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, &out.rgb[static_cast<size_t>(y) * static_cast<size_t>(out.width) * 3], nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace detail

// The picture in a JPEG file; nullopt when it is no readable JPEG.
inline std::optional<DecodedPicture> DecodeJpeg(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    jpeg_decompress_struct info{};
    detail::JpegReadErrors errors{};
    DecodedPicture picture;
    const bool read = detail::ReadJpeg(info, errors, file, picture);
    // Runs on success and failure alike, so the decoder state is released on every path after
    // fopen succeeds.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (!read) return std::nullopt;
    return picture;
}

// The picture in an 8-bit RGB PNG file, of any width; nullopt otherwise.
inline std::optional<DecodedPicture> DecodePng(const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, detail::JumpOnPngError, detail::IgnorePngWarning);
    // No info struct is made if the read struct could not be made; a null info then means read
    // stays false.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    DecodedPicture picture;
    const bool read = info != nullptr && detail::ReadPng(png, info, file, picture);
    // Frees whatever of the two structs exists and nulls the pointers.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read) return std::nullopt;
    return picture;
}

}  // namespace quelvane::testing
