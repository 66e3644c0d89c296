// The conversions between UTF-16 and UTF-8 on arbitrary units and bytes.
// Each direction must refuse exactly the ill-formed strings (judged here by
// the table of well-formed byte sequences, independently of the converter)
// and convert the others so that the conversion back gives the input again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/utf16.h"

using namespace quelvane;

namespace {

bool IsSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// Every high surrogate is followed by a low one and every low one follows
// a high one.
bool WellFormedUtf16(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsSurrogate(text[i])) continue;
        if (text[i] >= 0xDC00 || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        ++i;
    }
    return true;
}

// The well-formed UTF-8 byte sequences: for each lead byte range, the
// ranges of the bytes that may follow it.
struct Utf8Row {
    uint8_t leadLow, leadHigh;
    int length;
    uint8_t secondLow, secondHigh;
};
constexpr Utf8Row utf8Rows[] = {
    {0x00, 0x7F, 1, 0, 0},       {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF}, {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool WellFormedUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        const Utf8Row* row = nullptr;
        for (const Utf8Row& candidate : utf8Rows) {
            if (lead >= candidate.leadLow && lead <= candidate.leadHigh) row = &candidate;
        }
        if (row == nullptr || text.size() - i < static_cast<size_t>(row->length)) return false;
        for (int k = 1; k < row->length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            const uint8_t low = k == 1 ? row->secondLow : 0x80;
            const uint8_t high = k == 1 ? row->secondHigh : 0xBF;
            if (next < low || next > high) return false;
        }
        i += row->length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes as UTF-16 units, little-endian.
    std::u16string units(size / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const auto utf8 = Utf16ToUtf8(units);
    FUZZ_CHECK(utf8.has_value() == WellFormedUtf16(units));
    if (utf8) {
        FUZZ_CHECK(WellFormedUtf8(*utf8));
        const auto back = Utf8ToUtf16(*utf8);
        FUZZ_CHECK(back && *back == units);
    }

    // The same bytes as UTF-8.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto utf16 = Utf8ToUtf16(bytes);
    FUZZ_CHECK(utf16.has_value() == WellFormedUtf8(bytes));
    if (utf16) {
        FUZZ_CHECK(WellFormedUtf16(*utf16));
        const auto back = Utf16ToUtf8(*utf16);
        FUZZ_CHECK(back && *back == bytes);
    }

    FUZZ_CHECK(WideView(nullptr).empty());
    units.push_back(u'\0');
    FUZZ_CHECK(WideView(units.c_str()) == std::u16string_view(units.c_str()));
    return 0;
}
