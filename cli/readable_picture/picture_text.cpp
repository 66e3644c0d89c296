/*
 * Turns raw names and audio facts into text the picture can draw. CleanUtf8 checks the bytes one
 * sequence at a time with SequenceLength and IsControl, and its output is the clean UTF-8 that
 * FitText relies on, because CharacterStarts finds characters only by skipping continuation bytes.
 * FitText binary-searches how many characters to keep, rebuilding each candidate with Shortened
 * and measuring it with the caller's function. FormatClock, FormatFrequency and Trimmed produce
 * the figures, and FactsLine joins the facts that are known.
 */
#include "picture_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace quelvane {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ellipsis = "\xE2\x80\xA6";     // U+2026

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 when
// there is none: no overlong form, no surrogate, nothing past U+10FFFF.
size_t SequenceLength(std::string_view text)
{
    // Bytes are read as unsigned so the comparisons with 0x80 and above hold where char is signed;
    // the caller must pass non-empty text.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // The allowed range of the second byte, narrowed below for the leads whose full range would
    // admit overlong forms, surrogates or code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 can only start overlong two-byte forms, so they fall through to the rejecting
    // branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // 0xE0 followed by 0x80 to 0x9F would be an overlong three-byte form.
        if (lead == 0xE0) low = 0xA0;
        // 0xED followed by 0xA0 to 0xBF would encode a surrogate.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // 0xF0 followed by 0x80 to 0x8F would be an overlong four-byte form.
        if (lead == 0xF0) low = 0x90;
        // 0xF4 followed by 0x90 or more would pass U+10FFFF.
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, so its bytes are then replaced one at
    // a time.
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

bool IsControl(std::string_view character)
{
    // The caller passes a whole non-empty sequence; C0 controls and DEL are the one-byte cases.
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F, the C1 controls.
    return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// The offsets at which the characters of clean UTF-8 text start, and its size.
std::vector<size_t> CharacterStarts(std::string_view text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i) {
        // Every byte that is not of the form 10xxxxxx starts a character; this is right only for
        // text that CleanUtf8 has already checked.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    // The end offset closes the list, so starts[total] is text.size() and starts.size() - 1 counts
    // the characters.
    starts.push_back(text.size());
    return starts;
}

// The text cut down to `kept` of its `total` characters, with the ellipsis
// where the rest was.
std::string Shortened(std::string_view text, const std::vector<size_t>& starts, size_t kept, TextCut cut)
{
    const size_t total = starts.size() - 1;
    // A middle cut gives the head the extra character when `kept` is odd: kept 5 gives head 3 and
    // tail 2; an end cut keeps no tail.
    const size_t head = cut == TextCut::end ? kept : (kept + 1) / 2;
    const size_t tail = kept - head;
    std::string out(text.substr(0, starts[head]));
    out += ellipsis;
    // starts[total - tail] is where the last `tail` characters begin; with tail 0 it is the end,
    // so nothing follows the ellipsis.
    out += text.substr(starts[total - tail]);
    return out;
}

// Prints with `decimals` places, then strips trailing zeros and a bare point, only when there is a
// point, so "500" stays whole: 22.050 gives "22.05", 8.00 gives "8".
std::string Trimmed(double value, int decimals)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace

// Only one byte is skipped after an invalid sequence, so the next byte is tried as a lead again; a
// valid control character is replaced as a whole.
std::string CleanUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t length = SequenceLength(text);
        if (length == 0) {
            out += replacement;
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = text.substr(0, length);
        out += IsControl(character) ? replacement : character;
        text.remove_prefix(length);
    }
    return out;
}

std::string FitText(std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure,
                    TextCut cut)
{
    // Text that already fits comes back unchanged and is never split into characters.
    if (measure(text) <= maxWidth) return std::string(text);
    const std::vector<size_t> starts = CharacterStarts(text);
    const size_t total = starts.size() - 1;
    // The width grows with the characters kept: search for the most that fit.
    size_t fits = 0;
    size_t tooMany = total;
    while (tooMany - fits > 1) {
        const size_t middle = fits + (tooMany - fits) / 2;
        if (measure(Shortened(text, starts, middle, cut)) <= maxWidth) {
            fits = middle;
        } else {
            tooMany = middle;
        }
    }
    return Shortened(text, starts, fits, cut);
}

std::string FormatClock(double seconds, bool withHours)
{
    // Negative times and NaN both become 0, since NaN fails the comparison.
    if (!(seconds > 0)) seconds = 0;
    // Rounds to tenths first: 65.04 gives 650 tenths, a whole second, so "1:05"; 0.46 gives 5
    // tenths, so whole 0 and "0:00.5".
    const double tenths = std::round(seconds * 10.0);
    const bool fraction = std::fmod(tenths, 10.0) != 0;
    const auto whole = static_cast<long long>(fraction ? std::floor(tenths / 10.0) : tenths / 10.0);
    char buffer[48];
    // With hours the minutes wrap at 60: 3723 s gives "1:02:03"; without them they run on, 3723 s
    // giving "62:03".
    const long long minutes = withHours ? whole / 60 % 60 : whole / 60;
    if (withHours) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, minutes, whole % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", minutes, whole % 60);
    }
    std::string text(buffer);
    if (fraction) text += "." + std::to_string(static_cast<long long>(std::fmod(tenths, 10.0)));
    return text;
}

std::string FormatFrequency(double hz)
{
    // fabs lets negative values below 1000 in magnitude stay in Hz; 22050 gives "22.05 kHz", 8000
    // gives "8 kHz".
    if (std::fabs(hz) < 1000.0) return Trimmed(hz, 0) + " Hz";
    return Trimmed(hz / 1000.0, 2) + " kHz";
}

std::string FactsLine(const AudioFacts& facts)
{
    std::vector<std::string> parts;
    if (!facts.format.empty()) parts.push_back(facts.format);
    if (!facts.codec.empty()) parts.push_back(facts.codec);
    // The bitrate is in bits per second and shown in whole kbps: 320000 gives "320 kbps".
    if (facts.bitrate && *facts.bitrate > 0) {
        std::string rate = Trimmed(static_cast<double>(*facts.bitrate) / 1000.0, 0) + " kbps";
        if (facts.vbr) rate += " VBR";
        parts.push_back(std::move(rate));
    }
    if (facts.sampleRate > 0) parts.push_back(FormatFrequency(facts.sampleRate));
    if (facts.bitsPerSample > 0) parts.push_back(std::to_string(facts.bitsPerSample) + " bit");
    if (facts.channels == 1) parts.push_back("mono");
    if (facts.channels == 2) parts.push_back("stereo");
    if (facts.channels > 2) parts.push_back(std::to_string(facts.channels) + " channels");
    if (facts.durationSeconds)
        parts.push_back(FormatClock(std::round(*facts.durationSeconds), *facts.durationSeconds >= 3600));
    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) line += " \xC2\xB7 ";  // a middle dot between facts
        line += part;
    }
    return line;
}

}  // namespace quelvane
