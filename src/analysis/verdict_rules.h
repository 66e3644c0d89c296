// The rules that turn the measures of a file into findings and one verdict.
//
// They rest on the shape of the edge, not on the bandwidth alone: a lossy
// encoder's lowpass is a deep wall at one frequency in every stretch of the
// file, while band-limited genuine audio (telephone speech, a soft classical
// recording, old tape) fades into its noise along a slope. Where the two
// cannot be told apart, nothing is said.
#pragma once

#include <span>

#include "analysis/analysis_result.h"

namespace quelvane {

// Lossless files whose wall lies in this range may hold a lossy encode: the
// lowpass filters of MP3, AAC, Vorbis and Opus encoders at usual bitrates.
// Above the top, a wall is also what a 44.1 kHz recording's own anti-alias
// filter looks like, so it is left alone (a 44.1 kHz file's filter passes
// 20 kHz; at 48 kHz it passes 21.5 kHz or more).
inline constexpr double lossyWallLowestHz = 10'000.0;
inline constexpr double lossyWallHighestHz44 = 19'600.0;
inline constexpr double lossyWallHighestHz48 = 20'600.0;
// Stretches whose own bandwidth lies within this of the file's have the same edge.
inline constexpr double steadyToleranceHz = 600.0;
// A stretch with content this far above a wall shows a source without it.
inline constexpr double aboveWallHz = 1'500.0;
// A lossy file whose wall lies this far below its encoder's lowpass is suspect.
inline constexpr double suspectShortfallHz = 1'200.0;
// Channels whose difference is this far below the first channel are nearly one.
inline constexpr double nearMonoDb = -40.0;

// Fills result.edge's steadiness and spread, bandwidthClass,
// originalSampleRate, expectedBandwidthHz, findings and verdict from the
// measures already in `result`; `longTermPower` is the mean power spectrum.
void Judge(AnalysisResult& result, std::span<const double> longTermPower);

// full from 19.5 kHz, high from 17.5, medium from 15.5, low below.
std::string_view BandwidthClass(double hz);

}  // namespace quelvane
