#include "estimate.h"

#include <algorithm>
#include <cmath>

namespace quelvane::cli {

std::string_view VerdictWord(Verdict verdict)
{
    switch (verdict) {
    case Verdict::full: return "full";
    case Verdict::high: return "high";
    case Verdict::medium: return "medium";
    case Verdict::low: return "low";
    case Verdict::tooShort: return "too short to judge";
    case Verdict::silent: return "silent";
    case Verdict::empty: return "empty";
    }
    return "empty";
}

Verdict VerdictFor(int32_t audioHz)
{
    // The bounds sit half a kilohertz below the labels 20000, 18000 and
    // 16000, where the counts of the report change hands.
    if (audioHz >= 19'500) return Verdict::full;
    if (audioHz >= 17'500) return Verdict::high;
    if (audioHz >= 15'500) return Verdict::medium;
    return Verdict::low;
}

std::optional<int32_t> PileUpCutoff(std::vector<int32_t>& cutoffs, int32_t windowHz)
{
    if (cutoffs.empty()) return std::nullopt;
    std::sort(cutoffs.begin(), cutoffs.end());
    // Slide a window (top - windowHz, top] over the sorted cut-offs, its top
    // on each cut-off in turn; `>=` keeps the highest of equally dense runs.
    size_t bestFirst = 0;
    size_t bestCount = 0;
    size_t first = 0;
    for (size_t top = 0; top < cutoffs.size(); ++top) {
        while (cutoffs[first] <= cutoffs[top] - windowHz) ++first;
        const size_t count = top - first + 1;
        if (count >= bestCount) {
            bestCount = count;
            bestFirst = first;
        }
    }
    return cutoffs[bestFirst + bestCount / 2];
}

void EstimateCollector::add(const FrameCutoff& frame)
{
    ++frames_;
    ++framesPerRate_[frame.sampleRate];
    if (frame.meanLevel == 0.0) ++silentFrames_;
    if (frame.meanLevel >= soundFloor) {
        soundingCutoffs_.push_back(frame.cutoffHz);
        if (frame.sampleRate != 0) soundingSeconds_ += double(frame.sampleCount) / frame.sampleRate;
    }
}

BandwidthEstimate EstimateCollector::finish()
{
    BandwidthEstimate estimate;
    estimate.frames = frames_;
    estimate.silentFrames = silentFrames_;
    estimate.soundingFrames = static_cast<int32_t>(soundingCutoffs_.size());
    estimate.soundingSeconds = soundingSeconds_;
    int32_t mostFrames = 0;
    for (const auto& [rate, frames] : framesPerRate_) {
        if (frames > mostFrames) {
            mostFrames = frames;
            estimate.sampleRate = rate;
        }
    }
    estimate.countScaleHz = PileUpCutoff(soundingCutoffs_);
    if (estimate.countScaleHz) {
        // Bin N/2 is 22050 Hz in the counts whatever the rate: at the file's
        // own rate it is half of that rate.
        estimate.audioHz = static_cast<int32_t>(
            std::lround(double(*estimate.countScaleHz) * estimate.sampleRate / countScaleRate));
        estimate.verdict =
            soundingSeconds_ < minimumSoundingSeconds ? Verdict::tooShort : VerdictFor(*estimate.audioHz);
    } else {
        estimate.verdict = estimate.frames == 0 ? Verdict::empty : Verdict::silent;
    }
    return estimate;
}

}  // namespace quelvane::cli
