// One cut-off analysis of a file: the phases behind the Quelvane export, with
// an optional look at every frame for the command-line tool.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "entry/cutoff_counters.h"
#include "frames/frame_spectrum.h"

namespace quelvane {

class FrameSource;

struct FrameCutoff {
    int32_t frameNumber;  // from 1, in decoding order
    double startSeconds;  // where the frame starts, from the samples of the frames before
    int fftLength;        // 1024 or 512
    int32_t cutoffHz;
    double meanLevel;  // 0 for a silent frame, whose cut-off is the top bin
    unsigned sampleRate;
    unsigned sampleCount;  // samples per channel
};

using FrameObserver = std::function<void(const FrameCutoff&)>;

// The cut-off analysis frame by frame, for a caller that decodes the frames
// itself: each frame's first channel in, its cut-off out, the counters kept.
class CutoffAccumulator {
public:
    // Takes one frame (libmad's fixed point, 28 fractional bits).
    FrameCutoff add(std::span<const int32_t> firstChannel, unsigned sampleRate);
    int32_t frameCount() const { return frameCount_; }
    CutoffReport report() const { return MakeCutoffReport(frameCount_, counters_); }

private:
    CutoffCounters counters_;
    SpectrumWorkspace work_;
    FrameSpectrum spectrum_;
    int32_t frameCount_ = 0;
    double startSeconds_ = 0.0;
};

struct CutoffOutcome {
    bool opened = false;  // false: empty path or no readable file; no report
    bool failed = false;  // decoding stopped on a read or decoder error
    CutoffReport report{};

    int32_t result() const { return opened && !failed ? 0 : 1; }
};

CutoffOutcome RunCutoff(std::u16string_view path, const FrameObserver& observer = {});

// The same over a source the caller opened (by a native path, or on a
// stream such as standard input); `opened` is true.
CutoffOutcome RunCutoff(FrameSource& source, const FrameObserver& observer = {});

}  // namespace quelvane
