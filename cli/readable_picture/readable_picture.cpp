/*
 * Draws the whole readable picture on a cairo image surface and saves it as a file.
 * DrawReadablePicture checks the grid, builds the layout and colour scale, paints the page, writes
 * plot and legend pixels straight into the surface's memory, then draws frames, ticks, labels,
 * spans, the bandwidth marker and channel names with cairo. Every line of text goes through
 * TextPen, which records each string's role and inked box in image.texts. The direct writes sit
 * between a flush and mark_dirty, and channel names are drawn last so they lie over the marker.
 */
#include "readable_picture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "picture/label_font.h"
#include "picture/picture_file.h"
#include "picture_text.h"
#include "plot_pixels.h"

namespace quelvane {

namespace {

// Destroys the context on every return path of DrawReadablePicture, early failures included.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

// Text sizes in pixels.
constexpr double nameSize = 18;
constexpr double factsSize = 13;
constexpr double verdictSize = 14;
constexpr double labelSize = 11;

constexpr Rgb page{255, 255, 255};
constexpr Rgb ink{0, 0, 0};
constexpr Rgb softInk{70, 70, 70};
constexpr Rgb frame{128, 128, 128};
constexpr Rgb spanStrip{225, 225, 225};

enum class Align { left, centre, right };

void SetColour(cairo_t* cr, Rgb colour)
{
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// cairo needs a NUL-terminated string; the advance is how far the pen moves, not the inked width.
double TextAdvance(cairo_t* cr, std::string_view text)
{
    const std::string terminated(text);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, terminated.c_str(), &extents);
    return extents.x_advance;
}

// Draws a line of clean UTF-8 text and notes where it went. Without a font
// nothing is drawn.
class TextPen {
public:
    // The font is looked up once; when it is not found, draw does nothing, width gives 0 and fit
    // returns the text uncut.
    TextPen(cairo_t* cr, std::vector<PlacedText>& placed) : cr_(cr), placed_(placed)
    {
        const LabelFace* face = FindLabelFace(u"DejaVu Sans");
        if (face != nullptr) cairo_set_font_face(cr_, face->face);
        hasFont_ = face != nullptr;
    }

    cairo_t* cairo() const { return cr_; }
    void size(double pixels) { cairo_set_font_size(cr_, pixels); }

    double width(std::string_view text) const { return hasFont_ ? TextAdvance(cr_, text) : 0; }

    // The text, its baseline at `baseline`, its start, middle or end at `x`.
    void draw(TextRole role, const std::string& text, double x, double baseline, Align align, Rgb colour)
    {
        if (!hasFont_ || text.empty()) return;
        cairo_text_extents_t extents;
        cairo_text_extents(cr_, text.c_str(), &extents);
        // Centre and right alignment shift the start by half or all of the advance.
        if (align == Align::centre) x -= extents.x_advance / 2;
        if (align == Align::right) x -= extents.x_advance;
        SetColour(cr_, colour);
        cairo_move_to(cr_, x, baseline);
        cairo_show_text(cr_, text.c_str());
        // The recorded box is the inked extent from the shifted origin; y_bearing is negative
        // above the baseline.
        placed_.push_back({role, text, x + extents.x_bearing, baseline + extents.y_bearing,
                           x + extents.x_bearing + extents.width, baseline + extents.y_bearing + extents.height});
    }

    // The text cut to `maxWidth` with an ellipsis when it is wider.
    std::string fit(std::string_view text, double maxWidth, TextCut cut) const
    {
        if (!hasFont_) return std::string(text);
        return FitText(
            text, maxWidth, [this](std::string_view piece) { return TextAdvance(cr_, piece); }, cut);
    }

private:
    cairo_t* cr_;
    std::vector<PlacedText>& placed_;
    bool hasFont_ = false;
};

// A one-pixel line along whole pixels: from (x0, y) to (x1, y) or from
// (x, y0) to (x, y1), ends included.
void HorizontalLine(cairo_t* cr, int x0, int x1, int y, Rgb colour)
{
    SetColour(cr, colour);
    // The extra pixel includes both ends: x0 10 and x1 12 fill 3 pixels.
    cairo_rectangle(cr, x0, y, x1 - x0 + 1, 1);
    cairo_fill(cr);
}

void VerticalLine(cairo_t* cr, int x, int y0, int y1, Rgb colour)
{
    SetColour(cr, colour);
    cairo_rectangle(cr, x, y0, 1, y1 - y0 + 1);
    cairo_fill(cr);
}

// A one-pixel frame just outside the rectangle of pixels.
void FrameAround(cairo_t* cr, int left, int top, int width, int height, Rgb colour)
{
    // The horizontal lines run from left - 1 to left + width so they cover the corners; the
    // vertical ones cover only the rows between.
    HorizontalLine(cr, left - 1, left + width, top - 1, colour);
    HorizontalLine(cr, left - 1, left + width, top + height, colour);
    VerticalLine(cr, left - 1, top, top + height - 1, colour);
    VerticalLine(cr, left + width, top, top + height - 1, colour);
}

void DrawHeader(TextPen& pen, const ReadablePictureInput& input, const ReadableLayout& layout)
{
    const double left = layout.textLeft;
    const double width = layout.textWidth;
    pen.size(nameSize);
    // Each line is cleaned before fitting because FitText needs clean UTF-8; the name is cut in
    // the middle so its extension survives.
    pen.draw(TextRole::name, pen.fit(CleanUtf8(input.name), width, TextCut::middle), left, layout.nameBaseline,
             Align::left, ink);
    pen.size(factsSize);
    pen.draw(TextRole::facts, pen.fit(CleanUtf8(input.factsLine), width, TextCut::end), left, layout.factsBaseline,
             Align::left, softInk);
    pen.size(verdictSize);
    pen.draw(TextRole::verdict, pen.fit(CleanUtf8(input.verdictLine), width, TextCut::end), left,
             layout.verdictBaseline, Align::left, ink);
}

std::string ChannelName(const GridShape& shape, unsigned channel)
{
    // A chosen channel keeps its number in the file, counted from 1.
    if (shape.onlyChannel) return "channel " + std::to_string(*shape.onlyChannel + 1);
    // Two channels are named left and right; other counts are numbered.
    if (shape.channels == 2) return channel == 0 ? "left" : "right";
    return "channel " + std::to_string(channel + 1);
}

void DrawChannelFrames(cairo_t* cr, TextPen& pen, const ReadableLayout& layout)
{
    pen.size(labelSize);
    for (unsigned channel = 0; channel < layout.channels; ++channel) {
        FrameAround(cr, layout.plotLeft, ChannelTop(layout, channel), layout.plotWidth, layout.channelHeight, frame);
        const bool lowest = channel + 1 == layout.channels;
        for (const AxisTick& tick : FrequencyTicks(layout, channel)) {
            // The tick runs from 6 to 2 pixels left of the plot, so it meets the frame; the label
            // ends 9 pixels left, baseline 4 below the tick.
            HorizontalLine(cr, layout.plotLeft - 6, layout.plotLeft - 2, tick.pixel, ink);
            // Only the lowest plot labels 0 Hz: above the others that label
            // would run into the top label of the plot below.
            if (tick.value == 0 && !lowest) continue;
            pen.draw(TextRole::frequencyLabel, tick.label, layout.plotLeft - 9, tick.pixel + 4, Align::right, ink);
        }
    }
}

// Each plot's channel in its top left corner, over everything drawn on the
// plot; a dark box keeps the name readable over any part of it.
void DrawChannelNames(TextPen& pen, const ReadableLayout& layout)
{
    // A single-channel file needs no name, but a channel chosen out of several is named.
    if (layout.channels == 1 && !layout.shape.onlyChannel) return;
    pen.size(labelSize);
    for (unsigned channel = 0; channel < layout.channels; ++channel) {
        const int top = ChannelTop(layout, channel);
        const std::string name = ChannelName(layout.shape, channel);
        cairo_set_source_rgba(pen.cairo(), 0, 0, 0, 0.6);
        // The box is 60% black, 8 pixels wider than the name and 16 rows tall, 4 pixels in from
        // the corner.
        cairo_rectangle(pen.cairo(), layout.plotLeft + 4, top + 4, pen.width(name) + 8, 16);
        cairo_fill(pen.cairo());
        pen.draw(TextRole::channelLabel, name, layout.plotLeft + 8, top + 16, Align::left, page);
    }
}

void DrawTimeAxis(cairo_t* cr, TextPen& pen, const ReadablePictureInput& input, const ReadableLayout& layout)
{
    pen.size(labelSize);
    const int right = layout.plotLeft + layout.plotWidth - 1;
    // The whole strip is pale first, then each span is laid over it.
    SetColour(cr, spanStrip);
    cairo_rectangle(cr, layout.plotLeft, layout.spanTop, layout.plotWidth, layout.spanHeight);
    cairo_fill(cr);
    for (const ShadedSpan& span : input.spans) {
        // Reversed or NaN spans are skipped; the +1 width gives even a zero-length span one
        // column.
        if (!(span.endSeconds >= span.startSeconds)) continue;
        const int from = TimeToColumn(layout, span.startSeconds);
        const int to = TimeToColumn(layout, span.endSeconds);
        SetColour(cr, ShadedSpanColour());
        cairo_rectangle(cr, from, layout.spanTop, to - from + 1, layout.spanHeight);
        cairo_fill(cr);
    }
    if (!input.spans.empty()) {
        // The strip's label appears once when there is at least one span, right-aligned like the
        // frequency labels.
        pen.draw(TextRole::spanLabel, "lossy", layout.plotLeft - 9, layout.spanTop + layout.spanHeight, Align::right,
                 ShadedSpanColour());
    }
    for (const AxisTick& tick : TimeTicks(layout)) {
        // Ticks whose column falls right of the plot's last column are skipped.
        if (tick.pixel > right) continue;
        VerticalLine(cr, tick.pixel, layout.timeTickTop, layout.timeTickTop + 4, ink);
        // Half a pixel centres the label on the one-pixel tick.
        pen.draw(TextRole::timeLabel, tick.label, tick.pixel + 0.5, layout.timeLabelBaseline, Align::centre, ink);
    }
}

void DrawLegendMarks(cairo_t* cr, TextPen& pen, const ReadableLayout& layout, const ColourScale& scale)
{
    FrameAround(cr, layout.legendLeft, layout.plotTop, layout.legendWidth, layout.plotBottom - layout.plotTop, frame);
    pen.size(labelSize);
    // The title sits in the space left between the header and the plot's top.
    pen.draw(TextRole::levelLabel, "dBFS", layout.legendLeft + layout.legendWidth / 2.0, layout.plotTop - 5,
             Align::centre, ink);
    const int tickLeft = layout.legendLeft + layout.legendWidth + 1;
    for (const AxisTick& tick : LevelTicks(layout, scale)) {
        HorizontalLine(cr, tickLeft, tickLeft + 4, tick.pixel, ink);
        pen.draw(TextRole::levelLabel, tick.label, tickLeft + 8, tick.pixel + 4, Align::left, ink);
    }
}

// A line across every plot at the estimated bandwidth, and its value in a
// box of the line's colour at the plot's right end, and a pointer to it
// beside the plot.
void DrawBandwidthMarker(cairo_t* cr, TextPen& pen, const ReadablePictureInput& input, const ReadableLayout& layout)
{
    // A missing, non-finite or negative estimate draws no marker.
    if (!input.bandwidthHz || !std::isfinite(*input.bandwidthHz) || *input.bandwidthHz < 0) return;
    const Rgb colour = BandwidthMarkerColour(input.palette);
    // The label is rounded to 100 Hz while the line stays at the exact value: 15873 Hz reads "15.9
    // kHz".
    const std::string label = FormatFrequency(std::round(*input.bandwidthHz / 100.0) * 100.0);
    pen.size(labelSize);
    const double boxWidth = pen.width(label) + 8;
    constexpr int boxHeight = 15;
    for (unsigned channel = 0; channel < layout.channels; ++channel) {
        const int row = FrequencyToRow(layout, channel, *input.bandwidthHz);
        const int right = layout.plotLeft + layout.plotWidth - 1;
        // Dark edges keep the line visible over the loud, light parts of
        // the plot as well as over the quiet, dark ones.
        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
        // The rows just above and below the line are darkened.
        for (const int edge : {row - 1, row + 1}) {
            cairo_rectangle(cr, layout.plotLeft, edge, layout.plotWidth, 1);
            cairo_fill(cr);
        }
        HorizontalLine(cr, layout.plotLeft, right, row, colour);
        // A pointer just outside the plot finds the line at a glance.
        SetColour(cr, colour);
        // A triangle pointing left at the line, its tip 3 pixels right of the plot's last column.
        cairo_move_to(cr, right + 3, row + 0.5);
        cairo_line_to(cr, right + 11, row - 4);
        cairo_line_to(cr, right + 11, row + 5);
        cairo_close_path(cr);
        cairo_fill(cr);
        // The box's right edge stays 4 pixels left of the plot's last column.
        const double boxLeft = right - 4 - boxWidth;
        // Above the line, or below it where the plot's top leaves no room.
        const int top = ChannelTop(layout, channel);
        // With 15-row boxes the line must lie at least 16 rows below the plot's top for the box to
        // go above it.
        const double boxTop = row - boxHeight - 1 >= top ? row - boxHeight - 1 : row + 2;
        SetColour(cr, colour);
        cairo_rectangle(cr, boxLeft, boxTop, boxWidth, boxHeight);
        cairo_fill(cr);
        pen.draw(TextRole::bandwidthLabel, label, boxLeft + 4, boxTop + 11.5, Align::left, ink);
    }
}

}  // namespace

std::optional<GridShape> ReadableGridShape(const ReadablePictureInput& input, unsigned channels, unsigned sampleRate,
                                           double durationSeconds)
{
    // No channels, or a chosen channel the file does not have, gives no shape.
    if (channels == 0 || (input.channel && *input.channel >= channels)) return std::nullopt;
    GridShape shape;
    shape.columns = input.plotWidth;
    shape.channels = input.channel ? 1 : channels;
    shape.onlyChannel = input.channel;
    const int shown = static_cast<int>(shape.channels);
    // The plot height is shared between the shown channels after the gaps: 400 pixels for two
    // channels gives (400 - 10) / 2 = 195 rows each, the remainder dropped.
    shape.rows = (input.plotHeight - (shown - 1) * readableChannelGap) / shown;
    if (shape.rows < 1 || input.plotWidth < 1) return std::nullopt;
    shape.durationSeconds = durationSeconds;
    // The axis tops at the Nyquist frequency, half the sample rate.
    shape.axis = {input.frequencyScale, sampleRate / 2.0, input.lowestLogHz};
    return shape;
}

std::optional<ReadableImage> DrawReadablePicture(const ReadablePictureInput& input, const SpectrogramGrid& grid)
{
    const GridShape& shape = grid.shape;
    // These checks let PaintPlots and ColumnReached index power and reached without going past
    // either.
    const size_t cells = static_cast<size_t>(shape.columns) * static_cast<size_t>(shape.rows) * shape.channels;
    if (shape.columns < 1 || shape.rows < 1 || shape.channels < 1 || grid.power.size() != cells ||
        grid.reached.size() != static_cast<size_t>(shape.columns) * shape.channels) {
        return std::nullopt;
    }
    ReadableImage image;
    image.layout = MakeReadableLayout(grid.shape);
    image.colours = MakeColourScale(input.levels, input.palette, grid);
    const ReadableLayout& layout = image.layout;
    image.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.width, layout.height));
    // A failed surface is reported through its status.
    if (cairo_surface_status(image.surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    const CairoPtr cr(cairo_create(image.surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;

    SetColour(cr.get(), page);
    cairo_paint(cr.get());
    // cairo must flush before its memory is written directly and be told afterwards with
    // mark_dirty, or it could draw over or ignore the painted pixels.
    cairo_surface_flush(image.surface.get());
    const PixelRows pixels{reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image.surface.get())),
                           static_cast<size_t>(cairo_image_surface_get_stride(image.surface.get())) / 4};
    PaintPlots(pixels, layout, image.colours, grid, EmptyColumnColour());
    PaintLegendBar(pixels, layout, image.colours);
    cairo_surface_mark_dirty(image.surface.get());

    // Lines and boxes fall on whole pixels in exact colours; only the text
    // is smoothed.
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    // The pen is made after antialiasing is turned off and records into the returned image's text
    // list.
    TextPen pen(cr.get(), image.texts);
    DrawHeader(pen, input, layout);
    DrawChannelFrames(cr.get(), pen, layout);
    DrawTimeAxis(cr.get(), pen, input, layout);
    DrawLegendMarks(cr.get(), pen, layout, image.colours);
    DrawBandwidthMarker(cr.get(), pen, input, layout);
    // Names last, so their boxes cover the marker line where they meet.
    DrawChannelNames(pen, layout);
    cairo_surface_flush(image.surface.get());
    // Errors stick to a cairo context, so this one check catches a failure in any drawing call
    // above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return image;
}

RasterView ReadableRaster(const ReadableImage& image)
{
    cairo_surface_t* surface = image.surface.get();
    RasterView view;
    view.first = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    view.width = cairo_image_surface_get_width(surface);
    view.height = cairo_image_surface_get_height(surface);
    // Stride in bytes turned into 32-bit words, as for PixelRows.
    view.pitch = static_cast<size_t>(cairo_image_surface_get_stride(surface)) / 4;
    return view;
}

Rgb EmptyColumnColour()
{
    return {236, 236, 236};
}

Rgb BandwidthMarkerColour(PaletteKind palette)
{
    // Neither colour occurs in its palette: cyan beside black, purple, red
    // and yellow; red beside the greys.
    return palette == PaletteKind::grey ? Rgb{230, 0, 0} : Rgb{0, 230, 255};
}

Rgb ShadedSpanColour()
{
    return {230, 110, 0};
}

bool SaveReadablePicture(const ReadableImage& image, std::u16string_view name, ImageFormat format)
{
    // An image without a surface cannot be saved.
    if (!image.surface) return false;
    return WritePictureFile(ReadableRaster(image), name, format);
}

ImageFormat ChooseReadableFormat(std::string_view outputName, bool jpegAsked)
{
    // The JPEG request wins; otherwise the output name's extension decides, ignoring case, so
    // "OUT.JPEG" gives JPEG and any other name PNG.
    if (jpegAsked) return ImageFormat::jpeg;
    std::string lower;
    // tolower takes the byte as unsigned so bytes above 0x7F are passed in its valid range.
    for (const char c : outputName) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto endsWith = [&](std::string_view suffix) {
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return endsWith(".jpg") || endsWith(".jpeg") ? ImageFormat::jpeg : ImageFormat::png;
}

}  // namespace quelvane
