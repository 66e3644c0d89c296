/*
 * Analyses a file in one decoding pass and draws its readable spectrogram from the same spectra.
 * An observer, made once the audio's facts are known, sizes a grid and feeds each spectrum frame
 * into it. The picture is then drawn from that grid, with the facts, verdict, findings and
 * bandwidth of the analysis written into it. EncodePng turns a drawn image, or only its plot area,
 * into PNG bytes held in memory through a POSIX memory stream.
 */
#include "drawn_analysis.h"

#include <cstdio>
#include <cstdlib>

#include "picture/png_writer.h"
#include "readable_picture/picture_text.h"

namespace quelvane::cli {

namespace {

// open_memstream allocates the buffer itself and updates bytes and size only on flush or close. So
// the destructor closes first and frees afterwards. If the open failed, file is null and
// free(nullptr) does nothing.
struct MemoryStream {
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* file = nullptr;
    MemoryStream() : file(open_memstream(&bytes, &size)) {}
    ~MemoryStream()
    {
        if (file) std::fclose(file);
        std::free(bytes);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
};

}  // namespace

DrawnAnalysis AnalyseAndDraw(const InputFile& input, ReadablePictureInput drawing, ExactCutoffs exactCutoffs)
{
    DrawnAnalysis drawn;
    std::optional<SpectrogramGrid> grid;
    const ObserverMaker drawSpectra = [&](const AudioFacts& facts) -> SpectrumWatch {
        const auto seconds = ExpectedSeconds(input, facts);
        if (!seconds) {
            drawn.problem = "the length of the audio is not known before it is read; no picture saved";
            return {};
        }
        if (const auto shape = ReadableGridShape(drawing, facts.channels, facts.sampleRate, *seconds)) {
            grid = MakeSpectrogramGrid(*shape);
        }
        if (!grid) {
            // The channel is named one-based: index 2 asked of a file with 2 channels reads "there
            // is no channel 3".
            drawn.problem = drawing.channel && *drawing.channel >= facts.channels
                                ? "there is no channel " + std::to_string(*drawing.channel + 1) + " in the file (" +
                                      Counted(facts.channels, "channel", "channels") + ")"
                                : "a picture of this size cannot be made";
            return {};
        }
        return {[&](const SpectrumFrame& frame) { AddSpectrum(*grid, frame); },
                SpacingForColumns(*seconds, drawing.plotWidth)};
    };
    drawn.file = AnalyseFile(input, drawSpectra, exactCutoffs);
    // A grid exists only when the observer got a length and a shape. Otherwise image stays
    // nullopt, with any problem the observer set.
    if (!drawn.file.analysed || !grid) return drawn;
    // The file was read and a grid was made, but no frame reached it.
    if (drawn.file.frames == 0) {
        drawn.problem = "no audio in the file; no picture saved";
        return drawn;
    }

    const AnalysisResult& analysis = drawn.file.analysis;
    drawing.factsLine = FactsLine(analysis.facts);
    drawing.verdictLine = std::string(VerdictWord(analysis.verdict));
    // Each finding's detail follows the verdict word, as in "medium; <detail>". Partly-lossy
    // findings also pass their time spans to be marked on the picture.
    for (const Finding& finding : analysis.findings) {
        drawing.verdictLine += "; " + finding.detail;
        if (finding.kind == FindingKind::partlyLossy) {
            for (const TimeSpan& span : finding.spans) drawing.spans.push_back({span.startSeconds, span.endSeconds});
        }
    }
    drawing.bandwidthHz = analysis.bandwidthHz;
    drawn.image = DrawReadablePicture(drawing, *grid);
    return drawn;
}

std::string EncodePng(const ReadableImage& image, bool plotOnly)
{
    RasterView raster = ReadableRaster(image);
    if (plotOnly) {
        const ReadableLayout& layout = image.layout;
        // The start moves plotTop rows of pitch plus plotLeft pixels; with pitch 800, plotTop 30
        // and plotLeft 60 that is 30*800+60 = 24060. The pitch is kept, so each row still steps
        // over a full image row.
        raster.first += static_cast<size_t>(layout.plotTop) * raster.pitch + static_cast<size_t>(layout.plotLeft);
        raster.width = layout.plotWidth;
        raster.height = layout.plotBottom - layout.plotTop;
    }
    MemoryStream stream;
    // The flush makes bytes and size current before they are read. The string copies them before
    // the destructor frees the buffer, and any failure returns empty.
    if (!stream.file || !WritePng(raster, stream.file) || std::fflush(stream.file) != 0) return {};
    return std::string(stream.bytes, stream.size);
}

}  // namespace quelvane::cli
