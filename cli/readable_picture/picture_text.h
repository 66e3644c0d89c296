// The words and figures of the readable picture: names made safe to draw,
// text cut to fit with an ellipsis, times, frequencies and a file's facts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "decoding/decoded_audio.h"

namespace quelvane {

// `text` with every byte that is not part of well-formed UTF-8, and every
// control character, replaced by U+FFFD, so that any file name can be drawn.
std::string CleanUtf8(std::string_view text);

enum class TextCut {
    middle,  // "a very long na…me.flac": a file name keeps its start and its extension
    end,     // "MPEG audio · mp3 · 320 kb…"
};

// `text` (clean UTF-8) when `measure` gives it at most `maxWidth`; else the
// longest cut of it, whole characters only, that fits together with "…".
// Only the ellipsis is left when not even one character fits beside it.
std::string FitText(std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure,
                    TextCut cut);

// "3:07", "0:03", "12:00"; with hours "1:02:03"; a time off the whole second
// by a tenth or more, as ticks of short files are, "0:00.5".
std::string FormatClock(double seconds, bool withHours);

// "15.9 kHz", "22.05 kHz", "8 kHz", "500 Hz": at most two decimals, no
// trailing zeros.
std::string FormatFrequency(double hz);

// One line of a file's facts: "MPEG audio · mp3 · 320 kbps VBR · 44.1 kHz ·
// stereo · 4:05"; bits appear for codecs that declare them, and what the
// facts leave unknown is left out.
std::string FactsLine(const AudioFacts& facts);

}  // namespace quelvane
