#include "entry/cutoff_call.h"

#include "frames/frame_source.h"
#include "frames/frame_spectrum.h"

namespace quelvane {

CutoffOutcome RunCutoff(std::u16string_view path, const FrameObserver& observer)
{
    CutoffOutcome outcome;
    if (path.empty()) return outcome;

    FrameSource source;
    if (!source.open(path)) return outcome;
    return RunCutoff(source, observer);
}

CutoffOutcome RunCutoff(FrameSource& source, const FrameObserver& observer)
{
    CutoffOutcome outcome;
    outcome.opened = true;

    CutoffCounters counters;
    SpectrumWorkspace work;
    FrameSpectrum spectrum;
    double startSeconds = 0.0;
    while (source.nextFrame()) {
        const auto samples = source.firstChannel();
        ComputeFrameSpectrum(samples, work, spectrum);
        const int32_t cutoffHz = FrameCutoffHz(spectrum);
        CountFrame(cutoffHz, counters);
        if (observer) {
            observer(FrameCutoff{source.frameCount(), startSeconds, spectrum.fftLength, cutoffHz, spectrum.meanLevel,
                                 source.sampleRate(), static_cast<unsigned>(samples.size())});
            if (source.sampleRate() != 0) startSeconds += double(samples.size()) / source.sampleRate();
        }
    }
    source.close();

    outcome.failed = source.failed();
    outcome.report = MakeCutoffReport(source.frameCount(), counters);
    return outcome;
}

}  // namespace quelvane
