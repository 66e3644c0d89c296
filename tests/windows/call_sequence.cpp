// The GDI+ calls of one picture, in order and with their arguments, as the
// recording stand-in for gdiplus.dll (recording_gdiplus.c) logs them:
// encoder look-up before the bitmap exists, the lock of the columns, the
// graphics context, pen and brushes, the band fill that reaches past the
// edge, the label font and its generic fallback fetched once per process,
// the line, ticks and "%-5d" labels, the save and its fallback, and the
// deletions in the reverse order of creation. Also what happens when GDI+
// fails: no bitmap, no lock, no encoder, no font, failed saves.
//
//   call_sequence FIXTURE_DIR OUT_DIR first|later
//
// Runs in the folder that holds quelvane.dll and the stand-in gdiplus.dll,
// with Wine told to prefer that DLL to its own (WINEDLLOVERRIDES=gdiplus=n).
// "first" runs the cases of a process whose first picture finds no generic
// font family; "later" those of a process whose first picture finds it.
// Ends with "N passed, N failed".
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quelvane.h"

namespace {

const char* const logName = "gdiplus-calls.log";

std::string Utf8(const std::wstring& text)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::vector<std::string> ReadLog()
{
    std::vector<std::string> lines;
    std::ifstream log(logName, std::ios::binary);
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

struct Scene {
    int columns = 3;            // K
    bool lockFails = false;     // the lock of the columns fails
    bool fetchGeneric = false;  // this picture is the first to need the generic family
    bool genericFound = true;   // the process's one fetch of it found a family
    bool namedFound = false;    // the family "宋体" is installed
    bool encoderFound = true;   // the encoder list has a JPEG encoder
    int saves = 1;              // saves attempted
    std::string firstName;      // the name of the first save
    std::string fallbackName;   // the name of the second
};

// The calls that a picture of `scene` makes, one line each as the stand-in
// logs them.
std::vector<std::string> Expected(const Scene& scene)
{
    const int k = scene.columns;
    std::vector<std::string> calls;
    char line[256];
    auto add = [&](const char* format, auto... args) {
        std::snprintf(line, sizeof line, format, args...);
        calls.push_back(line);
    };

    // FindJpegEncoder, before the bitmap exists.
    add("GdipGetImageEncodersSize");
    if (scene.encoderFound) add("GdipGetImageEncoders 2 %u", static_cast<unsigned>(2 * 76));

    // ComposePicture.
    add("GdipCreateBitmapFromScan0 %d 512 0 0x22009 (null)", k + 50);
    if (k > 0) {
        add("GdipBitmapLockBits bitmap 0 0 %d 512 2 0x22009", k);
        if (!scene.lockFails) add("GdipBitmapUnlockBits bitmap stride %d", 4 * (k + 50));
    }
    add("GdipGetImageGraphicsContext bitmap");
    add("GdipCreatePen1 ff00ffff 2 0");
    add("GdipCreateSolidFill ff1e0064");
    add("GdipCreateSolidFill ff00ffff");
    add("GdipFillRectangleI graphics brush(ff1e0064) %d 0 %d 511", k, k + 50);

    // CreateLabelFont.
    add("GdipCreateFontFamilyFromName 宋体 (null)");
    if (!scene.namedFound && scene.fetchGeneric) add("GdipGetGenericFontFamilySansSerif");
    const bool haveFont = scene.namedFound || scene.genericFound;
    if (scene.namedFound) {
        add("GdipCreateFont family(named) 12 0 3");
        add("GdipDeleteFontFamily family(named)");
    } else if (scene.genericFound) {
        add("GdipCreateFont family(generic) 12 0 3");
    }

    add("GdipDrawLineI graphics pen(ff00ffff) %d 0 %d 511", k, k);
    for (int j = 0; j < 11; ++j) {
        const int row = 465 - 46 * j;
        add("GdipDrawLineI graphics pen(ff00ffff) %d %d %d %d", k, row, k + 8, row);
        if (haveFont) {
            add("GdipDrawString graphics \"%-5d\" 5 font %d %d 0 0 (null) brush(ff00ffff)", 2000 * (j + 1), k + 4, row);
        }
    }

    // SavePicture: nothing is saved without an encoder or without the columns.
    if (scene.encoderFound && !scene.lockFails) {
        add("GdipSaveImageToFile bitmap %s jpeg (null)", scene.firstName.c_str());
        if (scene.saves == 2) add("GdipSaveImageToFile bitmap %s jpeg (null)", scene.fallbackName.c_str());
    }

    // Clean-up, in the reverse order of creation.
    if (haveFont) add("GdipDeleteFont font");
    add("GdipDeleteBrush brush(ff00ffff)");
    add("GdipDeleteBrush brush(ff1e0064)");
    add("GdipDeletePen pen(ff00ffff)");
    add("GdipDeleteGraphics graphics");
    add("GdipDisposeImage bitmap");
    return calls;
}

int passed = 0;
int failed = 0;

void Run(const char* what, const char* failure, const std::wstring& input, const std::wstring& outPath,
         int32_t maxColumns, const std::vector<std::string>& expected)
{
    DeleteFileA(logName);
    SetEnvironmentVariableA("RECORDING_GDIPLUS_FAIL", failure);
    const int32_t result = DarwFreqPicture(input.c_str(), outPath.c_str(), 0, maxColumns);
    SetEnvironmentVariableA("RECORDING_GDIPLUS_FAIL", nullptr);
    const std::vector<std::string> actual = ReadLog();

    bool ok = result == 0 && actual == expected;
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAILED: %s (result %d)\n", what, static_cast<int>(result));
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string a = i < actual.size() ? actual[i] : "(none)";
        const std::string e = i < expected.size() ? expected[i] : "(none)";
        if (a != e) std::printf("  call %zu: %s\n     expected: %s\n", i + 1, a.c_str(), e.c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::printf("usage: call_sequence FIXTURE_DIR OUT_DIR first|later\n");
        return 2;
    }
    const std::wstring fixtures(argv[1], argv[1] + std::strlen(argv[1]));
    const std::wstring out(argv[2], argv[2] + std::strlen(argv[2]));
    const bool first = std::string(argv[3]) == "first";

    const std::wstring input = fixtures + L"\\sine48_l2_mono.mp2";
    const std::wstring empty = fixtures + L"\\text.txt";
    // outPath names an existing directory: the picture is named after the
    // input; the fallback name is the input's with ".jpg" for ".mp2".
    const std::string named = Utf8(out) + "\\sine48_l2_mono.jpg";
    const std::string fallback = Utf8(fixtures) + "\\sine48_l2_mono.jpg";

    // No call of GDI+ at all for a refused path.
    DeleteFileA(logName);
    DarwFreqPicture(L"", out.c_str(), 0, 3);
    const bool none = ReadLog().empty();
    ++(none ? passed : failed);
    if (!none) std::printf("FAILED: an empty path calls GDI+\n");

    Scene scene;
    scene.firstName = named;
    scene.fallbackName = fallback;
    if (first) {
        // The one fetch of the generic family fails: no label is drawn, in
        // this picture or any later one of the process.
        Scene noFont = scene;
        noFont.fetchGeneric = true;
        noFont.genericFound = false;
        Run("no generic family: no font, no labels", "fonts", input, out, 3, Expected(noFont));
        noFont.fetchGeneric = false;
        Run("the failed fetch serves the next picture too", "", input, out, 3, Expected(noFont));
    } else {
        Scene firstPicture = scene;
        firstPicture.fetchGeneric = true;
        Run("three columns, the generic family fetched", "", input, out, 3, Expected(firstPicture));
        Run("three columns again, the generic family held", "", input, out, 3, Expected(scene));

        Scene noColumns = scene;
        noColumns.columns = 0;
        noColumns.firstName = Utf8(out) + "\\text.jpg";
        Run("no columns: no lock", "", empty, out, 3, Expected(noColumns));

        Scene namedFont = scene;
        namedFont.namedFound = true;
        Run("an installed family: its font, the family deleted", "named-font", input, out, 3, Expected(namedFont));

        Scene retry = scene;
        retry.saves = 2;
        Run("a failed save: one retry under the fallback name", "first-save", input, out, 3, Expected(retry));
        Run("both saves fail: no third", "save", input, out, 3, Expected(retry));

        Scene noEncoder = scene;
        noEncoder.encoderFound = false;
        Run("no JPEG encoder: nothing saved", "encoders", input, out, 3, Expected(noEncoder));

        Scene noLock = scene;
        noLock.lockFails = true;
        Run("a failed lock: no copy, no save", "lock", input, out, 3, Expected(noLock));

        // No bitmap: nothing after the failed creation.
        std::vector<std::string> noBitmap = {"GdipGetImageEncodersSize", "GdipGetImageEncoders 2 152",
                                             "GdipCreateBitmapFromScan0 53 512 0 0x22009 (null)"};
        Run("no bitmap: nothing drawn or saved", "create", input, out, 3, noBitmap);
    }

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
