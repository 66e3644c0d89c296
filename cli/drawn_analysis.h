// One decoding pass that both analyses a file and draws its readable
// spectrogram from the analysis's own spectra: what a library scan stores
// (the record and a thumbnail) and what the report's full pictures are.
#pragma once

#include <optional>
#include <string>

#include "file_analysis.h"
#include "readable_picture/readable_picture.h"

namespace quelvane::cli {

struct DrawnAnalysis {
    FileAnalysis file;
    std::optional<ReadableImage> image;  // nullopt: nothing could be drawn (no audio, unknown length)
    std::string problem;                 // why nothing could be drawn, when the file was read; "" otherwise
};

// Analyses `input` and draws it with `drawing`'s name, palette and size; the
// facts, verdict and bandwidth lines are filled in from the analysis.
DrawnAnalysis AnalyseAndDraw(const InputFile& input, ReadablePictureInput drawing,
                             ExactCutoffs exactCutoffs = ExactCutoffs::counted);

// The image encoded as PNG, in memory; empty when encoding fails. With
// `plotOnly`, the channels' plots alone (with the bandwidth line), without
// the header, axes and legend, which a thumbnail is too small to read.
std::string EncodePng(const ReadableImage& image, bool plotOnly = false);

// The thumbnail's plot: small enough for a row of a list, wide enough to
// show where the highs stop.
inline constexpr int thumbnailPlotWidth = 240;
inline constexpr int thumbnailPlotHeight = 90;

}  // namespace quelvane::cli
