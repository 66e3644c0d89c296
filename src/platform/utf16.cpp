/*
 * Converts between UTF-16, given as a string view or a zero-terminated pointer, and UTF-8,
 * strictly: each converter returns either the whole converted string or nullopt at the first unit
 * that has no valid form. Utf16ToUtf8 joins each surrogate pair into one code point and hands
 * every code point to AppendUtf8, which writes one to four bytes depending on its size.
 * Utf8ToUtf16 learns the sequence length from each lead byte, checks and folds in the continuation
 * bytes, refuses overlong forms, encoded surrogates and values above 0x10FFFF, and splits code
 * points from 0x10000 up into a pair.
 */
#include "platform/utf16.h"

#include <cstdint>

namespace quelvane {

std::u16string_view WideView(const char16_t* text)
{
    // A null pointer gives an empty view instead of reaching the string_view constructor, which
    // needs a terminated string.
    if (text == nullptr) return {};
    return std::u16string_view(text);
}

namespace {

bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Callers pass only code points up to 0x10FFFF: the largest surrogate pair sums to 0x10FFFF, so
// the four-byte branch never writes a lead above 0xF4.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::optional<std::string> Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // Each lone UTF-16 unit becomes at most three bytes, and a pair's two units make four, so size
    // * 3 covers the whole output.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A low surrogate seen here has no high one before it, because the low unit of a pair is
        // consumed together with its high unit.
        if (IsLowSurrogate(unit)) return std::nullopt;
        if (IsHighSurrogate(unit)) {
            if (i + 1 == text.size() || !IsLowSurrogate(text[i + 1])) return std::nullopt;
            char32_t low = text[++i];
            // For the pair 0xD83D 0xDE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, unit);
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        int extra = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        // Refuses a lead byte whose continuation bytes would run past the end: with extra = 2 and
        // only two bytes left, the lead has just one byte after it.
        if (text.size() - i <= static_cast<size_t>(extra) && extra > 0) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        // The least value refuses overlong forms: 0xC0 0x80 folds to 0, which is below 0x80, so it
        // gives nullopt. Encoded surrogates and values past 0x10FFFF are refused as well.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        if (code >= 0x10000) {
            // A code point from 0x10000 up becomes a pair: 0x1F600 - 0x10000 = 0xF600, giving a
            // high unit of 0xD800 + 0x3D and a low unit of 0xDC00 + 0x200.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += 1 + extra;
    }
    return out;
}

}  // namespace quelvane
