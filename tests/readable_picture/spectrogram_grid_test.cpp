/*
 * Tests for the spectrogram grid. MakeSpectrogramGrid checks a GridShape and returns an empty
 * result for a shape it refuses. AddSpectrum then folds each SpectrumFrame into the cells of one
 * column and channel, keeping the loudest level per cell. GridColumn, ColumnReached and
 * GridColumnOf read the result back. The spectra come from the synthetic_spectra helpers, with a
 * 2048-point FFT at 16000 Hz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "readable_picture/synthetic_spectra.h"
#include "spectrogram_grid.h"

namespace quelvane {
namespace {

using testing::Frame;
using testing::testFftLength;

GridShape SmallShape()
{
    // Each of the 10 columns spans 1 s and each of the 8 rows spans 1000 Hz, in both channels.
    GridShape shape;
    shape.columns = 10;
    shape.rows = 8;
    shape.channels = 2;
    shape.durationSeconds = 10;
    shape.axis.nyquistHz = 8000;
    return shape;
}

// A spectrum of 16000 Hz audio whose bins all read `db`, but bin `loud`
// reads `loudDb`.
std::vector<float> FlatSpectrum(float db, size_t loud = 0, float loudDb = 0)
{
    // 2048 / 2 + 1 = 1025 bins, 7.8125 Hz apart up to 8000 Hz. A `loud` of 0 leaves every bin at
    // `db`, so bin 0 cannot be made loud this way.
    std::vector<float> power(testFftLength / 2 + 1, db);
    if (loud != 0) power[loud] = loudDb;
    return power;
}

// The start that puts a window's middle at `seconds`.
double StartFor(double seconds)
{
    // A 2048-sample window at 16000 Hz lasts 0.128 s, so the start is 0.064 s before `seconds`.
    // For example, StartFor(3.5) is 3.436.
    return seconds - testFftLength / 2.0 / 16000;
}

TEST(SpectrogramGrid, RefusesShapesThatMakeNoSense)
{
    // Each case spoils one field of a shape that is otherwise accepted. The final EXPECT_TRUE
    // shows the shape itself is accepted, so each refusal is due to that one field.
    struct Case {
        const char* what;
        void (*spoil)(GridShape&);
    };
    const Case cases[] = {
        {"no columns", [](GridShape& s) { s.columns = 0; }},
        {"no rows", [](GridShape& s) { s.rows = 0; }},
        {"no channels", [](GridShape& s) { s.channels = 0; }},
        {"no duration", [](GridShape& s) { s.durationSeconds = 0; }},
        {"infinite duration", [](GridShape& s) { s.durationSeconds = std::numeric_limits<double>::infinity(); }},
        {"NaN duration", [](GridShape& s) { s.durationSeconds = std::nan(""); }},
        {"no Nyquist frequency", [](GridShape& s) { s.axis.nyquistHz = 0; }},
        {"one channel chosen of two kept", [](GridShape& s) { s.onlyChannel = 1; }},
        {"log axis starting above its top",
         [](GridShape& s) {
             s.axis.scale = FrequencyScale::logarithmic;
             s.axis.lowestHz = 9000;
         }},
        {"more cells than any screen", [](GridShape& s) { s.columns = s.rows = 1 << 16; }},
    };
    for (const Case& c : cases) {
        GridShape shape = SmallShape();
        c.spoil(shape);
        EXPECT_FALSE(MakeSpectrogramGrid(shape)) << c.what;
    }
    EXPECT_TRUE(MakeSpectrogramGrid(SmallShape()));
}

TEST(SpectrogramGrid, KeepsTheLoudestSpectrumOfEachColumn)
{
    auto grid = MakeSpectrogramGrid(SmallShape());
    ASSERT_TRUE(grid);
    // Three spectra in column 3 (3.0 to 4.0 s): a quiet one, a click, a
    // quiet one. The click must not be averaged away.
    const auto quiet = FlatSpectrum(-90);
    const auto click = FlatSpectrum(-10);
    AddSpectrum(*grid, Frame(StartFor(3.1), 0, 16000, quiet));
    AddSpectrum(*grid, Frame(StartFor(3.5), 0, 16000, click));
    AddSpectrum(*grid, Frame(StartFor(3.9), 0, 16000, quiet));
    // Each cell keeps the maximum: -10 beats -90 in every row.
    for (const float level : GridColumn(*grid, 0, 3)) EXPECT_FLOAT_EQ(level, -10);
    EXPECT_TRUE(ColumnReached(*grid, 0, 3));
    EXPECT_FALSE(ColumnReached(*grid, 0, 2));
    EXPECT_FALSE(ColumnReached(*grid, 1, 3));
    // A column no spectrum reached still holds -infinity in every cell.
    for (const float level : GridColumn(*grid, 0, 2)) EXPECT_EQ(level, -std::numeric_limits<float>::infinity());
}

TEST(SpectrogramGrid, KeepsTheLoudestBinOfEachRow)
{
    auto grid = MakeSpectrogramGrid(SmallShape());
    ASSERT_TRUE(grid);
    // 8 rows of 1000 Hz over bins 7.8125 Hz apart: bin 200 (1562.5 Hz) is in
    // row 1; its neighbours in the row are far quieter.
    AddSpectrum(*grid, Frame(StartFor(5.5), 1, 16000, FlatSpectrum(-80, 200, -3)));
    const auto column = GridColumn(*grid, 1, 5);
    // Row 1 covers 1000 to 2000 Hz, and the -3 dB bin at 1562.5 Hz wins against its -80 dB
    // neighbours.
    EXPECT_FLOAT_EQ(column[1], -3);
    for (int row : {0, 2, 3, 7}) EXPECT_FLOAT_EQ(column[static_cast<size_t>(row)], -80) << row;
}

TEST(SpectrogramGrid, GivesRowsNarrowerThanABinTheNearestBin)
{
    GridShape shape = SmallShape();
    // Each row spans 8000 / 4096 = 1.953125 Hz, a quarter of the 7.8125 Hz bin width.
    shape.rows = 4096;  // four rows per bin of a 2048-point spectrum
    auto grid = MakeSpectrogramGrid(shape);
    ASSERT_TRUE(grid);
    AddSpectrum(*grid, Frame(StartFor(1.5), 0, 16000, FlatSpectrum(-80, 512, 0)));
    const auto column = GridColumn(*grid, 0, 1);
    // Bin 512 is 4000 Hz, in row 2048; its band reaches two rows either side.
    for (int row : {2046, 2047, 2048, 2049}) EXPECT_FLOAT_EQ(column[static_cast<size_t>(row)], 0) << row;
    for (int row : {2044, 2051}) EXPECT_FLOAT_EQ(column[static_cast<size_t>(row)], -80) << row;
    // No row is left at -infinity, even though most rows contain no bin centre.
    for (const float level : column) EXPECT_TRUE(std::isfinite(level));
}

TEST(SpectrogramGrid, PutsTimesOutsideTheDurationInTheEndColumns)
{
    auto grid = MakeSpectrogramGrid(SmallShape());
    ASSERT_TRUE(grid);
    struct Case {
        double seconds;
        int column;
    };
    const Case cases[] = {{-1.0, 0}, {0.0, 0}, {0.99, 0}, {1.0, 1}, {9.99, 9}, {10.0, 9}, {3600.0, 9}};
    // The column is the whole second of the time, clamped to 0 at the start and to 9 at the end.
    for (const Case& c : cases) EXPECT_EQ(GridColumnOf(grid->shape, c.seconds), c.column) << c.seconds;

    // The window's middle is at 25 s, past the 10 s duration, so it lands in column 9.
    AddSpectrum(*grid, Frame(StartFor(25), 0, 16000, FlatSpectrum(-5)));
    EXPECT_TRUE(ColumnReached(*grid, 0, 9));
    EXPECT_FLOAT_EQ(GridColumn(*grid, 0, 9)[0], -5);
}

TEST(SpectrogramGrid, PassesOverSpectraItCannotPlace)
{
    auto grid = MakeSpectrogramGrid(SmallShape());
    ASSERT_TRUE(grid);
    const auto loud = FlatSpectrum(0);
    AddSpectrum(*grid, Frame(std::nan(""), 0, 16000, loud));
    AddSpectrum(*grid, Frame(1, 2, 16000, loud));  // a third channel
    AddSpectrum(*grid, Frame(1, 0, 0, loud));      // no rate
    // Built with braces, because Frame always sets the length to testFftLength.
    AddSpectrum(*grid, {1, 0, 16000, 0, loud});    // no length
    AddSpectrum(*grid, Frame(1, 0, 16000, {}));    // no bins
    for (unsigned channel = 0; channel < 2; ++channel) {
        for (int x = 0; x < 10; ++x) EXPECT_FALSE(ColumnReached(*grid, channel, x));
    }
}

TEST(SpectrogramGrid, KeepsOnlyTheChosenChannel)
{
    GridShape shape = SmallShape();
    shape.channels = 1;
    shape.onlyChannel = 1;
    auto grid = MakeSpectrogramGrid(shape);
    ASSERT_TRUE(grid);
    AddSpectrum(*grid, Frame(StartFor(2.5), 0, 16000, FlatSpectrum(-1)));
    AddSpectrum(*grid, Frame(StartFor(2.5), 1, 16000, FlatSpectrum(-50)));
    // With onlyChannel 1, the frame from input channel 1 fills grid channel 0, and the channel 0
    // frame is dropped.
    EXPECT_FLOAT_EQ(GridColumn(*grid, 0, 2)[0], -50);
}

TEST(SpectrogramGrid, StaysTheSameSizeHoweverLongTheFile)
{
    GridShape shape = SmallShape();
    shape.durationSeconds = 3600;
    auto grid = MakeSpectrogramGrid(shape);
    ASSERT_TRUE(grid);
    const size_t cells = grid->power.size();
    // 10 columns x 8 rows x 2 channels.
    EXPECT_EQ(cells, 10u * 8u * 2u);
    const auto power = FlatSpectrum(-20);
    // Windows 0.032 s apart over an hour give about 112,000 spectra.
    for (double start : testing::WindowStarts(3600, 16000)) AddSpectrum(*grid, Frame(start, 0, 16000, power));
    EXPECT_EQ(grid->power.size(), cells);
    // The capacity does not change either, so no spectrum grows the storage.
    EXPECT_EQ(grid->power.capacity(), cells);
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(ColumnReached(*grid, 0, x));
}

TEST(SpectrogramGrid, LeavesBinsBelowALogarithmicAxisOut)
{
    GridShape shape = SmallShape();
    shape.axis.scale = FrequencyScale::logarithmic;
    shape.axis.lowestHz = 100;
    auto grid = MakeSpectrogramGrid(shape);
    ASSERT_TRUE(grid);
    // Bin 0 (DC) is loud, but lies below the axis.
    std::vector<float> power = FlatSpectrum(-70);
    power[0] = 0;
    AddSpectrum(*grid, Frame(StartFor(0.5), 0, 16000, power));
    // The DC bin is below 100 Hz, so it is left out, and row 0 only sees bins at -70.
    EXPECT_FLOAT_EQ(GridColumn(*grid, 0, 0)[0], -70);
}

}  // namespace
}  // namespace quelvane
