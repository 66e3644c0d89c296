/*
 * Tests the text helpers used in drawing: cleaning bytes into drawable UTF-8, cutting text to a
 * width with an ellipsis, and writing clock times, frequencies and a one-line summary of a file's
 * audio facts. FitText takes its width measure as a function, so these tests pass CountCharacters
 * and make every character exactly one unit wide.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "picture_text.h"

namespace quelvane {
namespace {

TEST(PictureText, CleansWhatCannotBeDrawn)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // Each bad byte becomes one replacement sequence, so the overlong pair gives two and the
    // surrogate gives three. Newline and tab are replaced too, and a valid four-byte sequence
    // passes through unchanged.
    const Case cases[] = {
        {"song.mp3", "song.mp3"},
        {"caf\xC3\xA9 \xE2\x99\xAB.flac", "caf\xC3\xA9 \xE2\x99\xAB.flac"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                     // a byte that starts nothing
        {"\xC3", "\xEF\xBF\xBD"},                                  // a sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"line\nbreak\ttab",
         "line\xEF\xBF\xBD"
         "break\xEF\xBF\xBD"
         "tab"},
        {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},  // outside the first plane
    };
    for (const Case& c : cases) EXPECT_EQ(CleanUtf8(c.in), c.out) << c.in;
}

// One unit of width per character.
double CountCharacters(std::string_view text)
{
    double count = 0;
    // Counts every byte that is not a UTF-8 continuation byte (bit pattern 10xxxxxx), so a
    // multi-byte character counts once.
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

TEST(PictureText, CutsTextToFitWithAnEllipsis)
{
    struct Case {
        std::string_view text;
        double width;
        TextCut cut;
        std::string_view fitted;
    };
    // At width 9, the middle cut keeps four characters on each side of the ellipsis, making 9
    // units in all, and the end cut keeps eight plus the ellipsis. Five two-byte characters in
    // width 3 keep two. A width under one unit still gives the lone ellipsis.
    const Case cases[] = {
        {"short.mp3", 9, TextCut::middle, "short.mp3"},
        {"a-long-name.flac", 9, TextCut::middle,
         "a-lo\xE2\x80\xA6"
         "flac"},
        {"a-long-name.flac", 9, TextCut::end, "a-long-n\xE2\x80\xA6"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 3, TextCut::end, "\xC3\xA9\xC3\xA9\xE2\x80\xA6"},
        {"abc", 0.5, TextCut::middle, "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        const std::string fitted = FitText(c.text, c.width, CountCharacters, c.cut);
        EXPECT_EQ(fitted, c.fitted) << c.text;
        // The bound is checked only from one unit up, because the lone ellipsis is wider than 0.5.
        if (c.width >= 1) {
            EXPECT_LE(CountCharacters(fitted), c.width) << c.text;
        }
    }
}

TEST(PictureText, WritesTimesAsAClock)
{
    struct Case {
        double seconds;
        bool hours;
        std::string_view text;
    };
    // 59.96 s rounds up to 1:00, and half a second keeps one decimal. Negative times clamp to
    // 0:00. Without hours, 4500 s stays as 75 minutes. With hours, 3723 s is 1 h, 2 min and 3 s.
    const Case cases[] = {
        {0, false, "0:00"},     {3, false, "0:03"},     {59.96, false, "1:00"},
        {187, false, "3:07"},   {1800, false, "30:00"}, {3723, true, "1:02:03"},
        {0.5, false, "0:00.5"}, {-2, false, "0:00"},    {4500, false, "75:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatClock(c.seconds, c.hours), c.text) << c.seconds;
}

TEST(PictureText, WritesFrequenciesInKilohertz)
{
    struct Case {
        double hz;
        std::string_view text;
    };
    // From 1000 Hz up, values are written in kHz with trailing zeros dropped, so 8000 gives 8 and
    // 22050 gives 22.05. Below 1000 Hz they stay in Hz.
    const Case cases[] = {{15900, "15.9 kHz"}, {22050, "22.05 kHz"}, {8000, "8 kHz"}, {0, "0 Hz"},
                          {500, "500 Hz"},     {48000, "48 kHz"},    {1000, "1 kHz"}};
    for (const Case& c : cases) EXPECT_EQ(FormatFrequency(c.hz), c.text) << c.hz;
}

TEST(PictureText, PutsAFilesFactsOnOneLine)
{
    AudioFacts mp3;
    mp3.format = "MPEG audio";
    mp3.codec = "mp3";
    mp3.sampleRate = 44100;
    mp3.channels = 2;
    mp3.bitrate = 245'000;
    mp3.vbr = true;
    mp3.durationSeconds = 245.4;
    // Present facts are joined by a separator. 245000 bit/s shows as 245 kbps with VBR, two
    // channels as stereo, and 245.4 s as 4:05.
    EXPECT_EQ(FactsLine(mp3),
              "MPEG audio \xC2\xB7 mp3 \xC2\xB7 245 kbps VBR \xC2\xB7 44.1 kHz \xC2\xB7 stereo \xC2\xB7 4:05");

    AudioFacts flac;
    flac.format = "FLAC";
    flac.codec = "flac";
    flac.lossless = true;
    flac.sampleRate = 96000;
    flac.bitsPerSample = 24;
    flac.channels = 6;
    // This file sets no bitrate or duration, so those fields are left out, while its bit depth
    // appears and its six channels are given as a count.
    EXPECT_EQ(FactsLine(flac), "FLAC \xC2\xB7 flac \xC2\xB7 96 kHz \xC2\xB7 24 bit \xC2\xB7 6 channels");

    // Facts with nothing set give an empty line, with no stray separators.
    EXPECT_EQ(FactsLine(AudioFacts{}), "");
}

}  // namespace
}  // namespace quelvane
