// The bandwidth of a file, estimated from the cut-offs of its frames.
//
// A frame's cut-off is noisy: the level behind it is taken from the
// imaginary part of the transform alone and compared with 0.6 of the frame's
// mean, so one frame may stop a few kilohertz early and another overshoot.
// What stands out is where the cut-offs of the sounding frames pile up: an
// encoder's lowpass filter makes a cliff that every frame with highs in it
// runs into, while frames without highs scatter below it and leakage from
// strong low tones scatters above it. The estimate is the middle of the
// densest 500 Hz run of cut-offs, the highest of them on a tie. Frames
// without sound are left out: a silent frame (mean level 0) has the top bin
// for its cut-off and would make any file look full-band, and the leftovers
// of the encoder in an otherwise silent frame reach anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "entry/cutoff_call.h"

namespace quelvane::cli {

// Cut-offs are in Hz on the scale of the counts: bin N/2 is 22050 Hz
// whatever the sampling rate.
inline constexpr unsigned countScaleRate = 44'100;

// A frame whose mean level is below this holds less than the smallest step
// of 16-bit audio: white noise one step strong (-96 dBFS) measures about
// 0.001, the tail that an encoder leaves in a silent frame about 0.0002.
inline constexpr double soundFloor = 0.0003;

// Less sound than this gives too few frames to tell a cliff from chance: the
// estimate is shown, but the verdict says it is too short to judge.
inline constexpr double minimumSoundingSeconds = 2.0;

// How much of the spectrum a file's audio fills, in one word.
enum class Verdict {
    full,    // 19.5 kHz and above: the highs of a CD
    high,    // 17.5 to 19.5 kHz: a good lossy encode
    medium,  // 15.5 to 17.5 kHz: a 128 kbps encode, or a transcode of one
    low,     // below 15.5 kHz: a low-bandwidth source
    tooShort,  // less than minimumSoundingSeconds of sound
    silent,  // frames, but not one with sound
    empty,   // no decoded frame
};

std::string_view VerdictWord(Verdict verdict);
Verdict VerdictFor(int32_t audioHz);

struct BandwidthEstimate {
    int32_t frames = 0;
    int32_t silentFrames = 0;             // mean level 0: counted at every label
    int32_t soundingFrames = 0;           // at or above soundFloor: what the estimate is made of
    double soundingSeconds = 0.0;         // how long those frames last
    unsigned sampleRate = 0;              // the rate most frames have; 0 without frames
    std::optional<int32_t> countScaleHz;  // on the 44.1 kHz scale of the counts
    std::optional<int32_t> audioHz;       // rescaled to `sampleRate`: the audio's own frequency
    Verdict verdict = Verdict::empty;
};

// The middle of the densest run of `windowHz` among `cutoffs` (sorted in
// place), the highest run on a tie. nullopt for no cut-off.
std::optional<int32_t> PileUpCutoff(std::vector<int32_t>& cutoffs, int32_t windowHz = 500);

// Gathers the frames of one file as the cut-off analysis reports them.
class EstimateCollector {
public:
    void add(const FrameCutoff& frame);
    BandwidthEstimate finish();

private:
    std::vector<int32_t> soundingCutoffs_;
    int32_t frames_ = 0;
    int32_t silentFrames_ = 0;
    std::map<unsigned, int32_t> framesPerRate_;
    double soundingSeconds_ = 0.0;
};

}  // namespace quelvane::cli
