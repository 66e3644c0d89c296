// The readable picture's meaning, read back from the saved PNG file: tones on
// the rows their frequencies are labelled at, a click on the column its time
// is labelled at, the bandwidth marker on its row, the legend's colours on
// the plot, and text that fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "picture/picture_test_support.h"
#include "readable_picture.h"
#include "readable_picture/synthetic_spectra.h"

namespace quelvane {
namespace {

using testing::BandSpectrum;
using testing::DecodedPicture;
using testing::FloorSpectrum;
using testing::Frame;
using testing::ScratchDirectory;
using testing::testFftLength;
using testing::ToneSpectrum;
using testing::WindowStarts;

// A packed 0xRRGGBB value, compared with decoded pixels where tick marks are expected.
constexpr uint32_t black = 0x000000;

// Keeps the image as drawn, with its layout and placed texts, beside the pixels read back from the
// saved file, so positions can be checked against real output.
struct Drawn {
    ReadableImage image;
    DecodedPicture picture;
};

// ReadableGridShape sizes the grid for the input, the channel count, the sample rate and the
// duration, and MakeSpectrogramGrid then allocates it.
SpectrogramGrid MakeGrid(const ReadablePictureInput& input, unsigned channels, unsigned rate, double seconds)
{
    const auto shape = ReadableGridShape(input, channels, rate, seconds);
    EXPECT_TRUE(shape);
    auto grid = MakeSpectrogramGrid(*shape);
    EXPECT_TRUE(grid);
    return std::move(*grid);
}

// Draws the picture, saves it as PNG and reads the file back.
Drawn DrawAndReadBack(const ReadablePictureInput& input, const SpectrogramGrid& grid)
{
    auto image = DrawReadablePicture(input, grid);
    EXPECT_TRUE(image);
    const ScratchDirectory directory;
    const auto path = directory / "picture.png";
    EXPECT_TRUE(SaveReadablePicture(*image, path.u16string(), ImageFormat::png));
    auto picture = testing::DecodePng(path);
    EXPECT_TRUE(picture);
    // The decoded size must equal the layout's size, so layout coordinates can index the decoded
    // picture directly.
    EXPECT_EQ(picture->width, image->layout.width);
    EXPECT_EQ(picture->height, image->layout.height);
    return {std::move(*image), std::move(*picture)};
}

double Lightness(const DecodedPicture& picture, int x, int y)
{
    // Decoded pixels are packed as 0xRRGGBB; the casts keep one byte each for red, green and blue.
    const uint32_t pixel = picture.at(x, y);
    return PerceivedLightness(
        {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)});
}

// Whether the brightest pixels of column x in the channel's plot include one
// within `tolerance` rows of `row`; with `alone`, whether all rows more than
// two rows further away are darker.
bool BrightestNear(const Drawn& drawn, unsigned channel, int x, int row, int tolerance, bool alone = false)
{
    // The scan covers channelHeight rows from the channel's top. For row 100 with tolerance 1,
    // rows 99 to 101 count as near, and rows above 103 or below 97 count as far. Rows 97, 98, 102
    // and 103 count as neither.
    const int top = ChannelTop(drawn.image.layout, channel);
    double brightest = 0;
    double near = 0;
    double far = 0;
    for (int y = top; y < top + drawn.image.layout.channelHeight; ++y) {
        const double lightness = Lightness(drawn.picture, x, y);
        brightest = std::max(brightest, lightness);
        if (std::abs(y - row) <= tolerance) near = std::max(near, lightness);
        if (std::abs(y - row) > tolerance + 2) far = std::max(far, lightness);
    }
    // Ties count, so the peak only has to be matched within the near band. With alone set, every
    // far row must also be strictly darker.
    return near == brightest && (!alone || far < brightest);
}

const PlacedText* FindText(const Drawn& drawn, TextRole role, const std::string& text)
{
    for (const PlacedText& placed : drawn.image.texts) {
        // Returns the first match, as a pointer into drawn.image.texts that stays valid while
        // drawn lives.
        if (placed.role == role && placed.text == text) return &placed;
    }
    return nullptr;
}

// Of the labels with this text (each channel has its own axis), the one
// whose middle is nearest to row y.
const PlacedText* FindTextNearRow(const Drawn& drawn, TextRole role, const std::string& text, int y)
{
    const PlacedText* nearest = nullptr;
    for (const PlacedText& placed : drawn.image.texts) {
        if (placed.role != role || placed.text != text) continue;
        // Label middles use integer division, so a label spanning rows 10 to 15 has its middle at
        // 12.
        if (nearest == nullptr ||
            std::abs((placed.top + placed.bottom) / 2 - y) < std::abs((nearest->top + nearest->bottom) / 2 - y)) {
            nearest = &placed;
        }
    }
    return nearest;
}

// Every frequency label sits beside a tick mark on the row that
// FrequencyToRow gives for its frequency.
void ExpectFrequencyAxisMatchesRows(const Drawn& drawn, unsigned channel)
{
    const ReadableLayout& layout = drawn.image.layout;
    const auto ticks = FrequencyTicks(layout, channel);
    // At least three ticks are required, so a bare axis showing only its ends fails.
    ASSERT_GE(ticks.size(), 3u);
    for (const AxisTick& tick : ticks) {
        EXPECT_EQ(tick.pixel, FrequencyToRow(layout, channel, tick.value)) << tick.label;
        // Each tick mark is sampled four pixels left of the plot's left edge, and it must be pure
        // black.
        EXPECT_EQ(drawn.picture.at(layout.plotLeft - 4, tick.pixel), black) << tick.label;
        const PlacedText* label = FindTextNearRow(drawn, TextRole::frequencyLabel, tick.label, tick.pixel);
        ASSERT_NE(label, nullptr) << tick.label;
        // The label's middle must lie within two pixels of the tick row's centre, pixel + 0.5.
        EXPECT_NEAR((label->top + label->bottom) / 2, tick.pixel + 0.5, 2.0) << tick.label;
        EXPECT_LT(label->right, layout.plotLeft) << tick.label;
    }
}

TEST(ReadablePicture, DrawsTonesOnTheRowsLabelledWithTheirFrequencies)
{
    for (const unsigned rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
        // Each rate is tried with 1 kHz and with 70% of its Nyquist frequency; at 22050 Hz the
        // second tone is 0.7 * 11025 = 7717.5 Hz.
        for (const double hz : {1000.0, 0.7 * rate / 2}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz rate, tone at " + std::to_string(hz) + " Hz");
            const ReadablePictureInput input;
            SpectrogramGrid grid = MakeGrid(input, 1, rate, 10);
            // Each frame is given its own seed.
            uint32_t seed = 1;
            for (const double start : WindowStarts(10, rate)) {
                AddSpectrum(grid, Frame(start, 0, rate, ToneSpectrum(hz, rate, seed++)));
            }
            const Drawn drawn = DrawAndReadBack(input, grid);
            const ReadableLayout& layout = drawn.image.layout;
            // The default input gives one channel a 600-row plot.
            EXPECT_EQ(layout.channelHeight, 600);
            const int expected = FrequencyToRow(layout, 0, hz);
            for (const double seconds : {1.0, 5.0, 9.0}) {
                // At 1, 5 and 9 s the tone must be the brightest row within one row of its
                // labelled row, with every farther row darker.
                EXPECT_TRUE(BrightestNear(drawn, 0, TimeToColumn(layout, seconds), expected, 1, true)) << seconds;
            }
            ExpectFrequencyAxisMatchesRows(drawn, 0);
            // The axis ends at the file's own Nyquist frequency, at the top row.
            const AxisTick top = FrequencyTicks(layout, 0).back();
            // The last tick is exactly rate / 2 and sits on the plot's top row.
            EXPECT_EQ(top.value, rate / 2.0);
            EXPECT_EQ(top.pixel, layout.plotTop);
        }
    }
}

TEST(ReadablePicture, DrawsTonesOnALogarithmicAxis)
{
    ReadablePictureInput input;
    input.frequencyScale = FrequencyScale::logarithmic;
    SpectrogramGrid grid = MakeGrid(input, 1, 44100, 4);
    uint32_t seed = 1;
    const auto starts = WindowStarts(4, 44100);
    for (const double start : starts) {
        // 250 Hz for the first half, 5 kHz for the second.
        const double hz = start < 2 ? 250 : 5000;
        AddSpectrum(grid, Frame(start, 0, 44100, ToneSpectrum(hz, 44100, seed++)));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    // At 250 Hz one bin spans several rows, which all show the tone.
    EXPECT_TRUE(BrightestNear(drawn, 0, TimeToColumn(layout, 1), FrequencyToRow(layout, 0, 250), 1));
    EXPECT_TRUE(BrightestNear(drawn, 0, TimeToColumn(layout, 3), FrequencyToRow(layout, 0, 5000), 1));
    ExpectFrequencyAxisMatchesRows(drawn, 0);
    // The logarithmic axis must label the decades 100 Hz, 1 kHz and 10 kHz.
    EXPECT_NE(FindText(drawn, TextRole::frequencyLabel, "100 Hz"), nullptr);
    EXPECT_NE(FindText(drawn, TextRole::frequencyLabel, "1 kHz"), nullptr);
    EXPECT_NE(FindText(drawn, TextRole::frequencyLabel, "10 kHz"), nullptr);
}

TEST(ReadablePicture, DrawsAClickOnTheColumnLabelledWithItsTime)
{
    constexpr unsigned rate = 44100;
    const ReadablePictureInput input;
    SpectrogramGrid grid = MakeGrid(input, 1, rate, 10);
    // The window length in seconds: testFftLength samples at the sample rate.
    const double window = static_cast<double>(testFftLength) / rate;
    uint32_t seed = 1;
    for (const double start : WindowStarts(10, rate)) {
        std::vector<float> power = FloorSpectrum(seed++);
        // A click at 3.0 s, as loud in each window as the Hann window is
        // where the click falls.
        const double position = (3.0 - start) / window;
        if (position > 0 && position < 1) {
            const double weight = std::pow(std::sin(3.141592653589793 * position), 2);
            // fmax keeps the floor wherever the click is weaker than it.
            for (float& bin : power) bin = std::fmax(bin, static_cast<float>(20 * std::log10(weight)));
        }
        AddSpectrum(grid, Frame(start, 0, rate, power));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    // The click is sought along the 5 kHz row. Because the comparison is strict, the first of
    // several equally bright columns is kept.
    const int row = FrequencyToRow(layout, 0, 5000);
    int brightest = layout.plotLeft;
    for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth; ++x) {
        if (Lightness(drawn.picture, x, row) > Lightness(drawn.picture, brightest, row)) brightest = x;
    }
    const PlacedText* label = FindText(drawn, TextRole::timeLabel, "0:03");
    ASSERT_NE(label, nullptr);
    // The "0:03" label must be centred within 1.5 px of the brightest column's centre.
    EXPECT_NEAR((label->left + label->right) / 2, brightest + 0.5, 1.5);
    EXPECT_NEAR(brightest, TimeToColumn(layout, 3.0), 1);
    // The time tick at 3 s is black two pixels below timeTickTop.
    EXPECT_EQ(drawn.picture.at(TimeToColumn(layout, 3.0), layout.timeTickTop + 2), black);
    // Time labels sit wholly below the strip that shows spans.
    EXPECT_GT(label->top, layout.spanTop + layout.spanHeight);
}

TEST(ReadablePicture, MarksTheBandwidthOnItsRow)
{
    constexpr unsigned rate = 44100;
    ReadablePictureInput input;
    input.bandwidthHz = 15'930;
    SpectrogramGrid grid = MakeGrid(input, 1, rate, 10);
    uint32_t seed = 1;
    for (const double start : WindowStarts(10, rate)) {
        AddSpectrum(grid, Frame(start, 0, rate, BandSpectrum(15'930, -30, rate, seed++)));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    const int row = FrequencyToRow(layout, 0, 15'930);
    // The marker colour for the colour palette, which the default input uses.
    const uint32_t marker = BandwidthMarkerColour(PaletteKind::colour).packed();
    // Only the left half of the plot is checked. The marker must be on its row but not two rows
    // above or below it, so the line is at most three rows thick.
    for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth / 2; ++x) {
        ASSERT_EQ(drawn.picture.at(x, row), marker) << x;
        ASSERT_NE(drawn.picture.at(x, row - 2), marker) << x;
        ASSERT_NE(drawn.picture.at(x, row + 2), marker) << x;
    }
    // The line sits on the edge of the content: loud below, quiet above.
    const int x = TimeToColumn(layout, 5);
    // Three rows below the line must be at least 40 lightness units brighter than three rows above
    // it.
    EXPECT_GT(Lightness(drawn.picture, x, row + 3), Lightness(drawn.picture, x, row - 3) + 40);
    const PlacedText* label = FindText(drawn, TextRole::bandwidthLabel, "15.9 kHz");
    ASSERT_NE(label, nullptr);
    // The bandwidth label sits above the line, below the plot's top and within the plot's width.
    EXPECT_LT(label->bottom, row);
    EXPECT_GT(label->top, layout.plotTop);
    EXPECT_LT(label->right, layout.plotLeft + layout.plotWidth);
}

TEST(ReadablePicture, KeepsTheRequestedWidthForAHalfHourFile)
{
    constexpr unsigned rate = 44100;
    ReadablePictureInput input;
    input.plotWidth = 1600;
    input.plotHeight = 400;
    SpectrogramGrid grid = MakeGrid(input, 1, rate, 1800);
    // The cell count is recorded so the test can show that half an hour of spectra never grows the
    // grid.
    const size_t cells = grid.power.size();
    const std::vector<float> power = BandSpectrum(16'000, -20, rate, 7);
    for (const double start : WindowStarts(1800, rate)) AddSpectrum(grid, Frame(start, 0, rate, power));
    EXPECT_EQ(grid.power.size(), cells);

    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    // The requested plot width and height are kept even for a half-hour file.
    EXPECT_EQ(layout.plotWidth, 1600);
    EXPECT_EQ(layout.channelHeight, 400);
    const int row = FrequencyToRow(layout, 0, 8000);
    for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth; ++x) {
        // No column on the 8 kHz row may be left empty when each column receives many spectra.
        ASSERT_NE(drawn.picture.at(x, row), EmptyColumnColour().packed()) << x;
    }
    const PlacedText* end = FindText(drawn, TextRole::timeLabel, "30:00");
    ASSERT_NE(end, nullptr);
    // The "30:00" label is centred on the plot's last column, whose centre is at plotLeft +
    // plotWidth - 0.5.
    EXPECT_NEAR((end->left + end->right) / 2, layout.plotLeft + layout.plotWidth - 0.5, 1.5);
    EXPECT_NE(FindText(drawn, TextRole::timeLabel, "10:00"), nullptr);
    EXPECT_NE(FindText(drawn, TextRole::timeLabel, "20:00"), nullptr);
}

TEST(ReadablePicture, ShowsHowTwoChannelsDiffer)
{
    constexpr unsigned rate = 44100;
    const ReadablePictureInput input;
    SpectrogramGrid grid = MakeGrid(input, 2, rate, 10);
    uint32_t seed = 1;
    for (const double start : WindowStarts(10, rate)) {
        // Channel 0 carries the band up to 12 kHz, and channel 1 carries it up to the Nyquist
        // frequency.
        AddSpectrum(grid, Frame(start, 0, rate, BandSpectrum(12'000, -30, rate, seed++)));
        AddSpectrum(grid, Frame(start, 1, rate, BandSpectrum(rate / 2.0, -30, rate, seed++)));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    EXPECT_EQ(layout.channels, 2u);
    // Two channels share the height as 295 rows each, and the second plot starts below a gap after
    // the first.
    EXPECT_EQ(layout.channelHeight, 295);
    EXPECT_GT(ChannelTop(layout, 1), ChannelTop(layout, 0) + layout.channelHeight);
    const int x = TimeToColumn(layout, 5);
    // Below 12 kHz the channels must look alike within 8 units of lightness. Above it, channel 1
    // must be at least 40 units brighter.
    for (const double hz : {2000.0, 8000.0, 11'000.0}) {
        EXPECT_NEAR(Lightness(drawn.picture, x, FrequencyToRow(layout, 0, hz)),
                    Lightness(drawn.picture, x, FrequencyToRow(layout, 1, hz)), 8)
            << hz;
    }
    for (const double hz : {13'000.0, 16'000.0, 20'000.0}) {
        EXPECT_LT(Lightness(drawn.picture, x, FrequencyToRow(layout, 0, hz)) + 40,
                  Lightness(drawn.picture, x, FrequencyToRow(layout, 1, hz)))
            << hz;
    }
    EXPECT_NE(FindText(drawn, TextRole::channelLabel, "left"), nullptr);
    EXPECT_NE(FindText(drawn, TextRole::channelLabel, "right"), nullptr);
    ExpectFrequencyAxisMatchesRows(drawn, 1);
    // Only the lower plot labels 0 Hz, so that no two labels run together.
    const auto zeros = std::count_if(drawn.image.texts.begin(), drawn.image.texts.end(),
                                     [](const PlacedText& text) { return text.text == "0 Hz"; });
    EXPECT_EQ(zeros, 1);
    // Every pair of frequency labels, across both channels, must be apart vertically with no
    // shared row.
    for (const PlacedText& a : drawn.image.texts) {
        for (const PlacedText& b : drawn.image.texts) {
            if (&a == &b || a.role != TextRole::frequencyLabel || b.role != TextRole::frequencyLabel) continue;
            EXPECT_TRUE(a.bottom < b.top || b.bottom < a.top) << a.text << " and " << b.text;
        }
    }
}

TEST(ReadablePicture, DrawsAChosenChannelAloneAtTheFullHeight)
{
    constexpr unsigned rate = 44100;
    ReadablePictureInput input;
    // Channel index 1 is drawn alone at the full 600 rows, and its label reads "channel 2".
    input.channel = 1;
    SpectrogramGrid grid = MakeGrid(input, 2, rate, 10);
    uint32_t seed = 1;
    for (const double start : WindowStarts(10, rate)) {
        AddSpectrum(grid, Frame(start, 0, rate, BandSpectrum(12'000, -30, rate, seed++)));
        AddSpectrum(grid, Frame(start, 1, rate, BandSpectrum(rate / 2.0, -30, rate, seed++)));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    EXPECT_EQ(layout.channels, 1u);
    EXPECT_EQ(layout.channelHeight, 600);
    const int x = TimeToColumn(layout, 5);
    // The chosen channel's band reaches the Nyquist frequency, so 16 kHz and 8 kHz look alike;
    // with channel 0 they would differ.
    EXPECT_NEAR(Lightness(drawn.picture, x, FrequencyToRow(layout, 0, 16'000)),
                Lightness(drawn.picture, x, FrequencyToRow(layout, 0, 8000)), 8);
    EXPECT_NE(FindText(drawn, TextRole::channelLabel, "channel 2"), nullptr);

    input.channel = 2;
    // Index 2 is past the last channel of a two-channel file, so no grid shape is given.
    EXPECT_FALSE(ReadableGridShape(input, 2, rate, 10));
}

// A grid whose columns run from 0 dB down to 130 dB below, so that every
// colour of the palette appears on the plot.
SpectrogramGrid LevelRamp(const ReadablePictureInput& input)
{
    SpectrogramGrid grid = MakeGrid(input, 1, 44100, 10);
    // One level for each bin of a testFftLength-point spectrum.
    std::vector<float> power(testFftLength / 2 + 1);
    const int columns = grid.shape.columns;
    for (int x = 0; x < columns; ++x) {
        // Column x holds a flat spectrum at -130 * x / (columns - 1) dB, so the first column is 0
        // dB, the middle is -65 dB and the last is -130 dB.
        std::fill(power.begin(), power.end(), static_cast<float>(-130.0 * x / (columns - 1)));
        // The frame starts half a window before the centre of column x, (x + 0.5) * 10 / columns
        // seconds, so each window is centred on its column.
        AddSpectrum(grid, Frame((x + 0.5) * 10 / columns - testFftLength / 2.0 / 44100, 0, 44100, power));
    }
    return grid;
}

TEST(ReadablePicture, PaintsThePlotInTheLegendsColours)
{
    for (const PaletteKind palette : {PaletteKind::colour, PaletteKind::grey}) {
        ReadablePictureInput input;
        input.palette = palette;
        // A fixed top of 0 makes the scale run from 0 to -120 dB, so the ramp's last columns fall
        // below the bottom of the scale.
        input.levels.topDb = 0;
        const Drawn drawn = DrawAndReadBack(input, LevelRamp(input));
        const ReadableLayout& layout = drawn.image.layout;
        const ColourScale& scale = drawn.image.colours;
        EXPECT_EQ(scale.topDb, 0);
        EXPECT_EQ(scale.bottomDb, -120);

        std::map<uint32_t, int> paletteIndex;
        // Filling from the top index down lets the lowest index win wherever two entries share a
        // packed colour.
        for (int i = paletteSize - 1; i >= 0; --i) paletteIndex[Palette(palette)[static_cast<size_t>(i)].packed()] = i;
        const int legendX = layout.legendLeft + layout.legendWidth / 2;
        std::set<uint32_t> legend;
        // The legend is sampled down its middle column, over the plot's full height.
        for (int y = layout.plotTop; y < layout.plotBottom; ++y) legend.insert(drawn.picture.at(legendX, y));
        std::set<uint32_t> plot;
        for (int x = layout.plotLeft; x < layout.plotLeft + layout.plotWidth; ++x) {
            plot.insert(drawn.picture.at(x, layout.plotTop + layout.channelHeight / 2));
        }
        // The plot's middle row must show at least 200 distinct colours, and each of them must
        // appear somewhere in the legend.
        EXPECT_GE(plot.size(), 200u);
        for (const uint32_t colour : plot) EXPECT_TRUE(legend.count(colour)) << std::hex << colour;

        // The legend's colour at each labelled level is the plot's colour
        // for that level, to one palette entry.
        const auto ticks = LevelTicks(layout, scale);
        ASSERT_GE(ticks.size(), 6u);
        for (const AxisTick& tick : ticks) {
            // The column where the ramp reaches the tick's level: for -60 dB it is 60 / 130 of the
            // way across the plot.
            const int column =
                layout.plotLeft + static_cast<int>(std::lround(-tick.value / 130.0 * (layout.plotWidth - 1)));
            const uint32_t onPlot = drawn.picture.at(column, layout.plotTop + 10);
            const uint32_t onLegend = drawn.picture.at(legendX, tick.pixel);
            ASSERT_TRUE(paletteIndex.count(onPlot) && paletteIndex.count(onLegend)) << tick.label;
            EXPECT_NEAR(paletteIndex[onPlot], paletteIndex[onLegend], 1) << tick.label;
            EXPECT_NE(FindText(drawn, TextRole::levelLabel, tick.label), nullptr) << tick.label;
        }
        // The legend's top row shows the brightest entry, and its bottom row shows the darkest.
        EXPECT_EQ(drawn.picture.at(legendX, layout.plotTop), Palette(palette).back().packed());
        EXPECT_EQ(drawn.picture.at(legendX, layout.plotBottom - 1), Palette(palette).front().packed());
    }
}

TEST(ReadablePicture, CutsALongNameToFitTheWidth)
{
    ReadablePictureInput input;
    // Sixty repeats of this phrase make a name far wider than the picture.
    for (int i = 0; i < 60; ++i) input.name += "a very long name ";
    input.name += "ending here.flac";
    input.factsLine = std::string(400, 'f');
    input.verdictLine = "lossy-sourced: the content ends at 16 kHz";
    const Drawn drawn = DrawAndReadBack(input, MakeGrid(input, 1, 44100, 10));
    const ReadableLayout& layout = drawn.image.layout;
    for (const PlacedText& text : drawn.image.texts) {
        // Every placed text must lie inside the image.
        EXPECT_GE(text.left, 0) << text.text;
        EXPECT_LE(text.right, layout.width) << text.text;
        EXPECT_GE(text.top, 0) << text.text;
        EXPECT_LE(text.bottom, layout.height) << text.text;
    }
    const auto placed = [&](TextRole role) {
        for (const PlacedText& text : drawn.image.texts) {
            if (text.role == role) return text;
        }
        ADD_FAILURE() << "no text drawn";
        return PlacedText{};
    };
    const PlacedText name = placed(TextRole::name);
    EXPECT_NE(name.text.find("\xE2\x80\xA6"), std::string::npos);
    // rfind from position 0 checks that the cut name still starts with the name's opening.
    EXPECT_EQ(name.text.rfind("a very long name", 0), 0u);
    EXPECT_TRUE(name.text.ends_with(".flac"));
    EXPECT_LE(name.right, layout.textLeft + layout.textWidth);
    // The cut name must fill the text width to within 40 pixels, not be cut far shorter than
    // needed.
    EXPECT_GT(name.right, layout.textLeft + layout.textWidth - 40);
    EXPECT_TRUE(placed(TextRole::facts).text.ends_with("\xE2\x80\xA6"));
    // The verdict is short enough to stay whole.
    EXPECT_EQ(placed(TextRole::verdict).text, input.verdictLine);
}

TEST(ReadablePicture, DrawsANameThatIsNotUtf8)
{
    ReadablePictureInput input;
    // A lone 0xE9 byte is not valid UTF-8, so the name is drawn with that byte replaced.
    input.name = "caf\xE9.mp3";
    const Drawn drawn = DrawAndReadBack(input, MakeGrid(input, 1, 44100, 10));
    EXPECT_NE(FindText(drawn, TextRole::name, "caf\xEF\xBF\xBD.mp3"), nullptr);
}

TEST(ReadablePicture, LeavesColumnsAfterTheAudioEmptyAndStretchesSparseSpectra)
{
    constexpr unsigned rate = 8000;
    const ReadablePictureInput input;
    SpectrogramGrid grid = MakeGrid(input, 1, rate, 10);
    uint32_t seed = 1;
    // Five seconds of audio in a file said to last ten, at a rate that
    // gives fewer spectra than columns.
    for (const double start : WindowStarts(5, rate)) {
        AddSpectrum(grid, Frame(start, 0, rate, BandSpectrum(3000, -20, rate, seed++)));
    }
    const Drawn drawn = DrawAndReadBack(input, grid);
    const ReadableLayout& layout = drawn.image.layout;
    const uint32_t empty = EmptyColumnColour().packed();
    const int row = FrequencyToRow(layout, 0, 1000);
    // Columns up to 4.8 s must have content, and columns from 5.1 s on must show the empty colour.
    // The columns between are not checked.
    for (int x = layout.plotLeft; x <= TimeToColumn(layout, 4.8); ++x) {
        ASSERT_NE(drawn.picture.at(x, row), empty) << x;
    }
    for (int x = TimeToColumn(layout, 5.1); x < layout.plotLeft + layout.plotWidth; ++x) {
        ASSERT_EQ(drawn.picture.at(x, row), empty) << x;
    }
}

TEST(ReadablePicture, ShadesSpansUnderTheTimeAxis)
{
    ReadablePictureInput input;
    // Each span is a start and an end in seconds.
    input.spans = {{2, 4}, {7, 8}};
    const Drawn drawn = DrawAndReadBack(input, MakeGrid(input, 1, 44100, 10));
    const ReadableLayout& layout = drawn.image.layout;
    const int y = layout.spanTop + layout.spanHeight / 2;
    const uint32_t shaded = ShadedSpanColour().packed();
    struct Case {
        double seconds;
        bool shaded;
    };
    // Each span edge is sampled 0.1 s inside and 0.1 s outside it.
    const Case cases[] = {{1.9, false}, {2.1, true}, {3.9, true}, {4.1, false},
                          {6.9, false}, {7.5, true}, {8.1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(drawn.picture.at(TimeToColumn(layout, c.seconds), y) == shaded, c.shaded) << c.seconds;
    // The shaded spans carry the label "lossy".
    EXPECT_NE(FindText(drawn, TextRole::spanLabel, "lossy"), nullptr);
}

TEST(ReadablePicture, SavesAsJpegOrPngAndNeverHalfAFile)
{
    const ReadablePictureInput input;
    const auto image = DrawReadablePicture(input, MakeGrid(input, 1, 44100, 10));
    ASSERT_TRUE(image);
    const ScratchDirectory directory;

    ASSERT_TRUE(SaveReadablePicture(*image, (directory / "picture.png").u16string(), ImageFormat::png));
    const auto png = testing::DecodePng(directory / "picture.png");
    ASSERT_TRUE(png);
    const RasterView raster = ReadableRaster(*image);
    for (int y = 0; y < png->height; ++y) {
        // The saved PNG must match the raster pixel for pixel, with the raster's top byte masked
        // off in the comparison.
        for (int x = 0; x < png->width; ++x) ASSERT_EQ(png->at(x, y), raster.at(x, y) & 0xFF'FFFF) << x << "," << y;
    }

    ASSERT_TRUE(SaveReadablePicture(*image, (directory / "picture.jpg").u16string(), ImageFormat::jpeg));
    const auto jpeg = testing::DecodeJpeg(directory / "picture.jpg");
    ASSERT_TRUE(jpeg);
    // JPEG is lossy, so only its width is compared.
    EXPECT_EQ(jpeg->width, image->layout.width);

    EXPECT_FALSE(SaveReadablePicture(*image, (directory / "missing" / "picture.png").u16string(), ImageFormat::png));
    // The failed save must leave no file behind: the directory still holds only the two saved
    // pictures.
    EXPECT_EQ(directory.entries(), (std::set<std::string>{"picture.jpg", "picture.png"}));
}

TEST(ReadablePicture, RefusesWhatCannotBeDrawn)
{
    struct Case {
        const char* what;
        int width;
        int height;
        unsigned channels;
        std::optional<unsigned> channel;
    };
    // Each case fails in ReadableGridShape, before any drawing.
    const Case cases[] = {
        {"no width", 0, 600, 1, std::nullopt},
        {"fewer rows than channels", 1200, 5, 8, std::nullopt},
        {"a channel the file lacks", 1200, 600, 2, 2u},
        {"no channels", 1200, 600, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ReadablePictureInput input;
        input.plotWidth = c.width;
        input.plotHeight = c.height;
        input.channel = c.channel;
        EXPECT_FALSE(ReadableGridShape(input, c.channels, 44100, 10)) << c.what;
    }

    // Wider than any image Cairo makes: no picture, and nothing to save.
    ReadablePictureInput wide;
    wide.plotWidth = 40'000;
    wide.plotHeight = 20;
    // ReadableGridShape accepts this input, so the refusal comes from DrawReadablePicture.
    EXPECT_FALSE(DrawReadablePicture(wide, MakeGrid(wide, 1, 44100, 10)));
    // A default grid, with no shape, is refused as well.
    EXPECT_FALSE(DrawReadablePicture({}, SpectrogramGrid{}));
}

TEST(ReadablePicture, ChoosesTheFormatFromTheNameOrTheAsking)
{
    struct Case {
        const char* name;
        bool jpegAsked;
        ImageFormat format;
    };
    // Extensions are matched without regard to case, and asking for JPEG overrides a .png name. A
    // bare "jpg" with no dot is not taken as an extension.
    const Case cases[] = {
        {"song.png", false, ImageFormat::png},  {"song", false, ImageFormat::png},
        {"song.jpg", false, ImageFormat::jpeg}, {"SONG.JPEG", false, ImageFormat::jpeg},
        {"song.png", true, ImageFormat::jpeg},  {"jpg", false, ImageFormat::png},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseReadableFormat(c.name, c.jpegAsked), c.format) << c.name;
}

}  // namespace
}  // namespace quelvane
