// The cut-off frequency of each frame and the nine threshold counters that
// the cut-off report is made of.
#pragma once

#include <array>
#include <cstdint>

#include "frames/frame_spectrum.h"

namespace quelvane {

inline constexpr int thresholdCount = 9;
inline constexpr int reportLength = 1 + 2 * thresholdCount;
using CutoffReport = std::array<int32_t, reportLength>;

// Counter k counts the frames whose cut-off reached 11500 + 1000k Hz, half a
// kilohertz below its label 12000 + 1000k. The counts are doubles, truncated
// when the report is written.
struct CutoffCounters {
    std::array<double, thresholdCount> counts{};
};

// The highest bin whose level reaches 0.6 of the frame's mean level, in Hz,
// with bin N/2 standing for 22050 Hz whatever the sampling rate.
int32_t FrameCutoffHz(const FrameSpectrum& spectrum);

// Adds the frame to every counter whose threshold its cut-off reaches.
void CountFrame(int32_t cutoffHz, CutoffCounters& counters);

// frameCount, then the nine pairs of label and count.
CutoffReport MakeCutoffReport(int32_t frameCount, const CutoffCounters& counters);

}  // namespace quelvane
