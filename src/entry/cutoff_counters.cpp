#include "entry/cutoff_counters.h"

namespace quelvane {

int32_t FrameCutoffHz(const FrameSpectrum& spectrum)
{
    const int half = spectrum.fftLength / 2;
    const double threshold = spectrum.meanLevel * 0.6;
    // The largest level is at least the mean level, so some bin always meets
    // the threshold; a silent frame (threshold 0) stops at the top bin.
    int bin = half - 1;
    while (bin > 0 && !(spectrum.levels[bin] >= threshold)) --bin;
    // Exact in double precision: bin * 44100 / N with the fraction dropped.
    return static_cast<int32_t>(static_cast<double>(bin) / static_cast<double>(half) * 22050.0);
}

void CountFrame(int32_t cutoffHz, CutoffCounters& counters)
{
    for (int k = 0; k < thresholdCount; ++k) {
        if (cutoffHz >= 11500 + 1000 * k) counters.counts[k] += 1.0;
    }
}

CutoffReport MakeCutoffReport(int32_t frameCount, const CutoffCounters& counters)
{
    CutoffReport report{};
    report[0] = frameCount;
    for (int k = 0; k < thresholdCount; ++k) {
        report[1 + 2 * k] = 12000 + 1000 * k;
        report[2 + 2 * k] = static_cast<int32_t>(counters.counts[k]);
    }
    return report;
}

}  // namespace quelvane
