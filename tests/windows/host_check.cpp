// quelvane.dll as a Windows host application uses it: loaded by name, its
// two functions found by their undecorated names and called the way an MSVC
// host calls them, with GDI+ started by the host. Checks the calling
// convention, the refusals, UTF-16 paths beyond ASCII, the naming of the
// picture with backslashes and its fallback name, and the picture itself as
// GDI+ reads the JPEG file back: its size, the scale band, the boundary line,
// the ticks and the labels.
//
//   host_check FIXTURE_DIR SCRATCH_DIR [DRIVE]
//
// Both directories in Windows form (Z:\...). SCRATCH_DIR is emptied by the
// caller beforehand. DRIVE, a letter such as Q, names a drive whose root is
// SCRATCH_DIR\drive: the case of an output directory that ends in a
// backslash. Ends with the line "N passed, N failed"; exit status 1 when a
// check failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/gdiplus_api.h"
#include "quelvane.h"

using namespace quelvane::gdiplus;

extern "C" int32_t CallQuelvaneFromC(const wchar_t* path, int32_t* report);
extern "C" int32_t CallPictureFromC(const wchar_t* path, const wchar_t* outPath, uint32_t firstFrame,
                                    int32_t maxColumns);

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED: %s\n", what.c_str());
}

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t unit : text) out += unit < 0x80 ? static_cast<char>(unit) : '?';
    return out;
}

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

using QuelvaneFunction = int32_t(__cdecl*)(const wchar_t*, int32_t*);
using PictureFunction = int32_t(__cdecl*)(const wchar_t*, const wchar_t*, uint32_t, int32_t);

QuelvaneFunction quelvaneExport = nullptr;
PictureFunction pictureExport = nullptr;

int32_t Report(const std::wstring& path, std::vector<int32_t>& report)
{
    report.assign(19, -7);
    return quelvaneExport(path.c_str(), report.data());
}

bool Exists(const std::wstring& name)
{
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsJpegFile(const std::wstring& name)
{
    std::FILE* file = _wfopen(name.c_str(), L"rb");
    if (file == nullptr) return false;
    unsigned char start[3] = {};
    const bool read = std::fread(start, 1, 3, file) == 3;
    std::fclose(file);
    return read && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

void MakeDirectory(const std::wstring& name)
{
    CreateDirectoryW(name.c_str(), nullptr);
}

bool CopyInto(const std::wstring& from, const std::wstring& to)
{
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

// The names of the files in `directory`, "." and ".." left out.
std::vector<std::wstring> Listing(const std::wstring& directory)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

// ---------------------------------------------------------------------------
// The calling convention, checked at the machine level.

// Calls `function` with `count` 32-bit arguments as an MSVC host does: pushed
// right to left, after lowering the stack by `misalign` bytes (MSVC keeps the
// stack only 4-byte aligned). Gives the result and the bytes of arguments
// that were still on the stack when the function returned: all of them for a
// caller-cleans function, none for one that removes its own.
int32_t CallAsHost(void* function, const uint32_t* args, uint32_t count, uint32_t misalign, uint32_t& left)
{
    int32_t result;
    uint32_t counter = count;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "subl %[misalign], %%esp\n\t"
        "movl %%esp, %%ebx\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "decl %%ecx\n\t"
        "pushl (%%edi,%%ecx,4)\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "call *%%edx\n\t"
        "movl %%ebx, %%ecx\n\t"
        "subl %%esp, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "+c"(counter), "+d"(function), "+D"(args)
        : [misalign] "m"(misalign)
        : "ebx", "esi", "memory", "cc");
    left = counter;
    return result;
}

void CheckCallingConvention(const std::wstring& fixtures, const std::wstring& scratch)
{
    const std::wstring stream = fixtures + L"\\noise44_lp16.mp3";
    std::vector<int32_t> expected;
    Check(Report(stream, expected) == 0, "Quelvane reads noise44_lp16.mp3");

    for (uint32_t misalign : {0u, 4u, 8u, 12u}) {
        const std::string where = " (stack lowered by " + std::to_string(misalign) + ")";
        std::vector<int32_t> report(19, -7);
        const uint32_t cutoffArgs[] = {reinterpret_cast<uint32_t>(stream.c_str()),
                                       reinterpret_cast<uint32_t>(report.data())};
        uint32_t left = 0;
        const int32_t result = CallAsHost(reinterpret_cast<void*>(quelvaneExport), cutoffArgs, 2, misalign, left);
        Check(result == 0 && report == expected, "Quelvane called as a host calls it gives the same report" + where);
        Check(left == 8, "Quelvane leaves its 8 bytes of arguments to the caller" + where);

        const std::wstring picture = scratch + L"\\cdecl" + std::to_wstring(misalign) + L".jpg";
        const uint32_t pictureArgs[] = {reinterpret_cast<uint32_t>(stream.c_str()),
                                        reinterpret_cast<uint32_t>(picture.c_str()), 1, 20};
        const int32_t pictureResult =
            CallAsHost(reinterpret_cast<void*>(pictureExport), pictureArgs, 4, misalign, left);
        Check(pictureResult == 0 && IsJpegFile(picture), "DarwFreqPicture called as a host calls it saves" + where);
        Check(left == 16, "DarwFreqPicture leaves its 16 bytes of arguments to the caller" + where);
    }

    // The same functions through the import library, from C.
    std::vector<int32_t> fromC(19, -7);
    Check(CallQuelvaneFromC(stream.c_str(), fromC.data()) == 0 && fromC == expected,
          "Quelvane through the import library from C");
    const std::wstring picture = scratch + L"\\fromC.jpg";
    Check(CallPictureFromC(stream.c_str(), picture.c_str(), 0, 10) == 0 && IsJpegFile(picture),
          "DarwFreqPicture through the import library from C");
}

// ---------------------------------------------------------------------------
// Refusals and reports.

void CheckCutoffArguments(const std::wstring& fixtures, const std::wstring& scratch)
{
    const std::vector<int32_t> untouched(19, -7);
    std::vector<int32_t> empty = {0, 12000, 0, 13000, 0, 14000, 0, 15000, 0, 16000,
                                  0, 17000, 0, 18000, 0, 19000, 0, 20000, 0};
    const struct {
        std::wstring path;
        int32_t result;
        const std::vector<int32_t>* report;  // null: a report with frames
        const char* what;
    } cases[] = {
        {L"", 1, &untouched, "an empty path is refused, the report untouched"},
        {fixtures + L"\\no such file.mp3", 1, &untouched, "a missing file is refused, the report untouched"},
        {fixtures, 1, &untouched, "a directory is refused, the report untouched"},
        {fixtures + L"\\empty.mp3", 0, &empty, "an empty file has no frames"},
        {fixtures + L"\\text.txt", 0, &empty, "a text file has no frames"},
        {fixtures + L"\\noise44_full.mp3", 0, nullptr, "a stream is read to its end"},
        {fixtures + L"/noise44_full.mp3", 0, nullptr, "a forward slash separates names when opening"},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> report;
        const int32_t result = Report(c.path, report);
        Check(result == c.result, std::string(c.what) + ": result");
        if (c.report != nullptr) {
            Check(report == *c.report, std::string(c.what) + ": report");
        } else {
            Check(report[0] > 100 && report[1] == 12000 && report[18] >= 0, std::string(c.what) + ": report");
        }
    }

    // No state passes from one call to the next.
    std::vector<int32_t> first, again;
    Report(fixtures + L"\\music44_lp17.mp3", first);
    Report(fixtures + L"\\noise11_mpeg25.mp3", again);
    Report(fixtures + L"\\music44_lp17.mp3", again);
    Check(first == again, "the same file gives the same report after another file");

    // The picture is refused on the same grounds, and nothing is written.
    const std::wstring out = scratch + L"\\refused";
    MakeDirectory(out);
    Check(pictureExport(L"", out.c_str(), 0, 0) == 1, "DarwFreqPicture refuses an empty path");
    Check(pictureExport((fixtures + L"\\no such file.mp3").c_str(), out.c_str(), 0, 0) == 1,
          "DarwFreqPicture refuses a missing file");
    Check(Listing(out).empty(), "a refused picture writes no file");
}

// ---------------------------------------------------------------------------
// UTF-16 paths beyond ASCII.

void CheckWidePaths(const std::wstring& fixtures, const std::wstring& scratch)
{
    // Latin, CJK, a symbol and a character beyond the basic plane (a
    // surrogate pair): "Ünïcödé 音楽 ♫ 🎵".
    const std::wstring folder = scratch + L"\\\u00DCn\u00EFc\u00F6d\u00E9 \u97F3\u697D \u266B \U0001F3B5";
    const std::wstring name = L"\u66F2 \u00F1.live.mp3";
    MakeDirectory(folder);
    const std::wstring source = fixtures + L"\\tones44_lp14.mp3";
    const std::wstring copy = folder + L"\\" + name;
    Check(CopyInto(source, copy), "a fixture is copied to a non-ASCII name");

    std::vector<int32_t> ascii, wide;
    Report(source, ascii);
    Check(Report(copy, wide) == 0 && wide == ascii, "a non-ASCII path gives the same report as the ASCII one");

    Check(pictureExport(copy.c_str(), folder.c_str(), 0, 30) == 0, "a picture of a non-ASCII path");
    const std::wstring expected = folder + L"\\\u66F2 \u00F1.jpg";
    Check(IsJpegFile(expected), "the picture is named after the non-ASCII base name, up to its first dot");
}

// ---------------------------------------------------------------------------
// Naming: directory or file, base names, the fallback next to the input.

struct NamingCase {
    const char* what;
    std::wstring input;    // relative to the case's folder; the fixture is copied there
    std::wstring outPath;  // relative to the case's folder, "" for an empty outPath; see absolute
    bool absoluteOut;      // outPath is used as it stands
    bool nullOut;          // outPath is a null pointer
    std::wstring written;  // the one file expected besides the input, relative to the case's folder
};

void CheckNaming(const std::wstring& fixtures, const std::wstring& scratch, wchar_t drive)
{
    const std::wstring longName(300, L'n');
    std::vector<NamingCase> cases = {
        {"an existing directory takes the base name up to the first dot", L"in\\live.set.mp3", L"out", false, false,
         L"out\\live.jpg"},
        {"a name that does not exist yet is the picture's name as it stands", L"in\\song.mp3", L"out\\pic.jpeg", false,
         false, L"out\\pic.jpeg"},
        {"a name in a missing directory falls back next to the input", L"in\\song.mp3", L"missing\\pic.jpg", false,
         false, L"in\\song.jpg"},
        {"an empty outPath falls back next to the input", L"in\\song.mp3", L"", true, false, L"in\\song.jpg"},
        {"a null outPath falls back next to the input", L"in\\song.mp3", L"", false, true, L"in\\song.jpg"},
        {"the fallback cuts four units, dot or not", L"in\\track.flac", L"missing\\x.jpg", false, false,
         L"in\\track..jpg"},
        {"a file name that begins with a dot gives .jpg", L"in\\.hidden.mp3", L"out", false, false, L"out\\.jpg"},
        {"a name without a dot is taken whole", L"in\\noext", L"out", false, false, L"out\\noext.jpg"},
        // Only the backslash separates: the base name "sub/name" names a
        // folder out\sub that does not exist, so the fallback serves; there
        // the forward slash is the file system's separator again.
        {"a forward slash is part of the base name", L"in\\sub/name.mp3", L"out", false, false, L"in\\sub\\name.jpg"},
        {"a name longer than 259 units falls back next to the input", L"in\\song.mp3", L"out\\" + longName, false,
         false, L"in\\song.jpg"},
    };

    int index = 0;
    for (const NamingCase& c : cases) {
        const std::wstring folder = scratch + L"\\naming" + std::to_wstring(index++);
        MakeDirectory(folder);
        MakeDirectory(folder + L"\\in");
        MakeDirectory(folder + L"\\in\\sub");
        MakeDirectory(folder + L"\\out");
        const std::wstring input = folder + L"\\" + c.input;
        Check(CopyInto(fixtures + L"\\sine48_l2_mono.mp2", input), std::string(c.what) + ": input copied");
        const std::wstring outPath = c.absoluteOut ? c.outPath : folder + L"\\" + c.outPath;
        const int32_t result = pictureExport(input.c_str(), c.nullOut ? nullptr : outPath.c_str(), 0, 12);
        Check(result == 0, std::string(c.what) + ": result 0 whatever the name");
        Check(IsJpegFile(folder + L"\\" + c.written), std::string(c.what) + ": " + Narrow(c.written) + " written");

        // Nothing else was written anywhere in the case's folder.
        size_t files = 0;
        for (const wchar_t* sub : {L"", L"\\in", L"\\in\\sub", L"\\out"}) {
            for (const std::wstring& name : Listing(folder + sub)) {
                const DWORD attributes = GetFileAttributesW((folder + sub + L"\\" + name).c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
            }
        }
        Check(files == 2, std::string(c.what) + ": only the input and the picture are there");
    }

    if (drive == 0) return;
    // A drive root ends in a backslash and is a directory: the separator is
    // appended all the same, and the doubled backslash still names the file
    // in the root.
    const std::wstring root = std::wstring(1, drive) + L":\\";
    const std::wstring folder = scratch + L"\\naming-root";
    MakeDirectory(folder);
    const std::wstring input = folder + L"\\live.set.mp3";
    CopyInto(fixtures + L"\\sine48_l2_mono.mp2", input);
    Check(pictureExport(input.c_str(), root.c_str(), 0, 12) == 0, "a drive root as outPath: result 0");
    Check(IsJpegFile(scratch + L"\\drive\\live.jpg"), "a drive root as outPath: the picture is in the root");
    Check(!Exists(folder + L"\\live.set.jpg"), "a drive root as outPath: no fallback was needed");
}

// ---------------------------------------------------------------------------
// The picture as GDI+ reads the JPEG file back.

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

int Red(uint32_t pixel)
{
    return (pixel >> 16) & 0xFF;
}
int Green(uint32_t pixel)
{
    return (pixel >> 8) & 0xFF;
}
int Blue(uint32_t pixel)
{
    return pixel & 0xFF;
}

std::optional<Picture> LoadPicture(const std::wstring& name)
{
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromFile(name.c_str(), &bitmap) != Ok) return std::nullopt;
    Picture picture;
    UINT width = 0, height = 0;
    GdipGetImageWidth(bitmap, &width);
    GdipGetImageHeight(bitmap, &height);
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.pixels.resize(static_cast<size_t>(width) * height);
    const Rect all{0, 0, picture.width, picture.height};
    BitmapData data{};
    bool read = false;
    if (GdipBitmapLockBits(bitmap, &all, ImageLockModeRead, PixelFormat32bppRGB, &data) == Ok) {
        for (int y = 0; y < picture.height; ++y) {
            std::memcpy(&picture.pixels[static_cast<size_t>(y) * width],
                        static_cast<const unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                        width * sizeof(uint32_t));
        }
        GdipBitmapUnlockBits(bitmap, &data);
        read = true;
    }
    GdipDisposeImage(bitmap);
    if (!read) return std::nullopt;
    return picture;
}

bool Near(uint32_t pixel, int red, int green, int blue, int tolerance)
{
    return std::abs(Red(pixel) - red) <= tolerance && std::abs(Green(pixel) - green) <= tolerance &&
           std::abs(Blue(pixel) - blue) <= tolerance;
}

bool Cyan(uint32_t pixel)
{
    return Red(pixel) < 100 && Green(pixel) > 170 && Blue(pixel) > 170;
}

// Pixels of the label's box that stand out from the band as the text does.
int TextPixels(const Picture& picture, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, picture.height); ++y) {
        for (int x = left; x < std::min(right, picture.width); ++x) count += Green(picture.at(x, y)) > 110;
    }
    return count;
}

constexpr int tickRows[] = {465, 419, 373, 327, 281, 235, 189, 143, 97, 51, 5};

void CheckScale(const Picture& picture, int k, const std::string& what)
{
    // The band: dark blue-violet in rows clear of ticks and labels.
    int bandRight = 0;
    for (int y : {30, 75, 120, 260, 350, 440, 495, 505}) {
        for (int x = k + 4; x < k + 50; x += 3) bandRight += Near(picture.at(x, y), 30, 0, 100, 28);
    }
    Check(bandRight >= 8 * 15 * 9 / 10, what + ": the band is red 30, green 0, blue 100");

    // Its bottom row is outside the fill and stays black (up to the blur of
    // the JPEG encoding).
    int bottomSum = 0, aboveSum = 0;
    for (int x = k + 10; x < k + 50; ++x) {
        const uint32_t bottom = picture.at(x, 511), above = picture.at(x, 500);
        bottomSum += Red(bottom) + Green(bottom) + Blue(bottom);
        aboveSum += Red(above) + Green(above) + Blue(above);
    }
    Check(bottomSum * 10 < aboveSum * 6, what + ": the band's bottom row is darker, left black by the fill");

    // The boundary line: cyan down the whole height at x = k.
    int line = 0;
    for (int y = 2; y < 510; y += 7) line += Cyan(picture.at(k, y));
    Check(line >= 70, what + ": the cyan boundary line runs down x = " + std::to_string(k));

    // Eleven ticks from the line into the band, each 8 long, and none between.
    for (int row : tickRows) {
        Check(Cyan(picture.at(k + 5, row)), what + ": a tick at row " + std::to_string(row));
        Check(!Cyan(picture.at(k + 5, row - 20)) && !Cyan(picture.at(k + 12, row)),
              what + ": nothing cyan beside the tick at row " + std::to_string(row));
    }

    // A label hangs right and down from (k + 4, row): text in its box, none
    // in the band farther down.
    for (int row : tickRows) {
        const int text = TextPixels(picture, k + 6, row + 3, k + 50, row + 16);
        Check(text >= 12, what + ": a label below the tick at row " + std::to_string(row) + " (" +
                              std::to_string(text) + " text pixels)");
        const int clear = TextPixels(picture, k + 10, row + 24, k + 50, row + 40);
        if (row > 5 && row + 40 < 465) {
            Check(clear <= 3, what + ": no text between the labels below row " + std::to_string(row));
        }
    }
}

void CheckPictures(const std::wstring& fixtures, const std::wstring& scratch)
{
    const struct {
        const wchar_t* input;
        uint32_t firstFrame;
        int32_t maxColumns;
        int columns;  // K, the columns the picture holds; -F: the frames from frame F on
        const char* what;
    } cases[] = {
        {L"noise44_lp16.mp3", 0, 40, 40, "40 columns of noise"},
        {L"noise44_lp16.mp3", 100, 0, -100, "the window from frame 100 to the end"},
        {L"sine48_l2_mono.mp2", 1, 1, 1, "one column"},
        {L"text.txt", 0, 0, 0, "no frames, no columns"},
        {L"noise44_lp16.mp3", 1000000, 0, 0, "a window past the last frame"},
    };
    int index = 0;
    for (auto c : cases) {
        if (c.columns < 0) {
            std::vector<int32_t> report;
            Report(fixtures + L"\\" + c.input, report);
            c.columns = report[0] + c.columns + 1;
        }
        const std::wstring out = scratch + L"\\picture" + std::to_wstring(index++) + L".jpg";
        const int32_t result =
            pictureExport((fixtures + L"\\" + c.input).c_str(), out.c_str(), c.firstFrame, c.maxColumns);
        Check(result == 0, std::string(c.what) + ": result 0");
        const std::optional<Picture> picture = LoadPicture(out);
        Check(picture.has_value(), std::string(c.what) + ": GDI+ reads the JPEG back");
        if (!picture) continue;
        Check(picture->width == c.columns + 50 && picture->height == 512,
              std::string(c.what) + ": " + std::to_string(picture->width) + " x " + std::to_string(picture->height) +
                  ", expected " + std::to_string(c.columns + 50) + " x 512");
        if (picture->width != c.columns + 50 || picture->height != 512) continue;
        CheckScale(*picture, c.columns, c.what);

        if (c.columns >= 10) {
            // The noise stops at 16 kHz, row 511 - 16000 / 22050 * 512 = 139:
            // the columns are lit below that row and unlit above it. Columns
            // copied with a wrong row pitch would smear across that edge.
            const auto meanRed = [&](int top, int bottom) {
                long sum = 0, count = 0;
                for (int x = 0; x < c.columns - 2; ++x) {
                    for (int y = top; y < bottom; ++y, ++count) sum += Red(picture->at(x, y));
                }
                return sum / count;
            };
            Check(meanRed(10, 120) < 50, std::string(c.what) + ": the columns are unlit above 16 kHz");
            Check(meanRed(150, 500) > 80, std::string(c.what) + ": the columns are lit below 16 kHz");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::printf("usage: host_check FIXTURE_DIR SCRATCH_DIR [DRIVE]\n");
        return 2;
    }
    const std::wstring fixtures = Widen(argv[1]);
    const std::wstring scratch = Widen(argv[2]);
    const wchar_t drive = argc > 3 ? static_cast<wchar_t>(argv[3][0]) : 0;

    HMODULE library = LoadLibraryW(L"quelvane.dll");
    Check(library != nullptr, "quelvane.dll loads");
    if (library == nullptr) return 1;
    quelvaneExport = reinterpret_cast<QuelvaneFunction>(reinterpret_cast<void*>(GetProcAddress(library, "Quelvane")));
    pictureExport =
        reinterpret_cast<PictureFunction>(reinterpret_cast<void*>(GetProcAddress(library, "DarwFreqPicture")));
    Check(quelvaneExport != nullptr && pictureExport != nullptr, "both functions are found by their plain names");
    Check(GetProcAddress(library, "_Quelvane") == nullptr && GetProcAddress(library, "Quelvane@8") == nullptr,
          "no decorated name is exported");
    if (quelvaneExport == nullptr || pictureExport == nullptr) return 1;

    // Before the host starts GDI+ a picture may fail to be made, but the call
    // still returns as usual.
    const std::wstring early = scratch + L"\\before-startup.jpg";
    Check(pictureExport((fixtures + L"\\sine48_l2_mono.mp2").c_str(), early.c_str(), 0, 5) == 0,
          "DarwFreqPicture before GDI+ is started returns 0");

    GdiplusStartupInput startup;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &startup, nullptr) != Ok) {
        std::printf("GDI+ does not start\n");
        return 1;
    }

    CheckCallingConvention(fixtures, scratch);
    CheckCutoffArguments(fixtures, scratch);
    CheckWidePaths(fixtures, scratch);
    CheckNaming(fixtures, scratch, drive);
    CheckPictures(fixtures, scratch);

    GdiplusShutdown(token);
    FreeLibrary(library);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
