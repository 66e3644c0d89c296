/*
 * Runs the cut-off analysis over decoded frames. The path overload opens a FrameSource and passes
 * it on. The source overload feeds each frame's first channel to a CutoffAccumulator and shows
 * each result to the observer. It then closes the source and reports its failure flag and the
 * accumulator's counters.
 */
#include "entry/cutoff_call.h"

#include "frames/frame_source.h"
#include "frames/frame_spectrum.h"

namespace quelvane {

CutoffOutcome RunCutoff(std::u16string_view path, const FrameObserver& observer)
{
    CutoffOutcome outcome;
    // An empty path or an unopenable file returns with `opened` false and an all-zero report.
    if (path.empty()) return outcome;

    FrameSource source;
    if (!source.open(path)) return outcome;
    return RunCutoff(source, observer);
}

FrameCutoff CutoffAccumulator::add(std::span<const int32_t> firstChannel, unsigned sampleRate)
{
    ComputeFrameSpectrum(firstChannel, work_, spectrum_);
    const int32_t cutoffHz = FrameCutoffHz(spectrum_);
    CountFrame(cutoffHz, counters_);
    ++frameCount_;
    const FrameCutoff frame{frameCount_,         startSeconds_, spectrum_.fftLength, cutoffHz, spectrum_.meanLevel,
                            sampleRate,          static_cast<unsigned>(firstChannel.size())};
    // The start is taken before this advance, so frame 1 starts at 0. For example, 1152 samples at
    // 44100 Hz move the next start by about 0.0261 s. A rate of 0 leaves the clock where it is.
    if (sampleRate != 0) startSeconds_ += double(firstChannel.size()) / sampleRate;
    return frame;
}

CutoffOutcome RunCutoff(FrameSource& source, const FrameObserver& observer)
{
    CutoffOutcome outcome;
    outcome.opened = true;
    CutoffAccumulator cutoffs;
    while (source.nextFrame()) {
        const FrameCutoff frame = cutoffs.add(source.firstChannel(), source.sampleRate());
        if (observer) observer(frame);
    }
    source.close();

    outcome.failed = source.failed();
    outcome.report = cutoffs.report();
    return outcome;
}

}  // namespace quelvane
