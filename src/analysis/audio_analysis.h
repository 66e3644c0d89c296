// The analysis of one file as an accumulator: made from the file's facts,
// fed every decoded block in order, asked once for the result.
//
// It keeps running spectra and a few figures per stretch of a few seconds,
// never the audio: memory does not grow with the file's length beyond one
// small summary per stretch.
#pragma once

#include <functional>
#include <memory>

#include "analysis/analysis_result.h"
#include "analysis/spectrum_frame.h"
#include "decoding/decoded_audio.h"

namespace quelvane {

// Called for every windowed spectrum of every channel, in time order.
using SpectrumObserver = std::function<void(const SpectrumFrame&)>;

// Seconds of audio per stretch of the bandwidth track.
inline constexpr double segmentSeconds = 2.0;
// Below this much sound, figures are given but nothing is judged.
inline constexpr double minimumSoundingSeconds = 2.0;
// A window whose mean square stays below this in every channel is silence
// (-70 dBFS: a fade's tail or a 16-bit file's dither, not music).
inline constexpr double silenceMeanSquare = 1e-7;

// Which windows the observer sees: every half window (they overlap by half,
// for pictures whose columns are narrower than two windows), or only the
// windows the measures use, side by side, at half the cost.
enum class ObserverSpacing { halfWindow, wholeWindow };

class AudioAnalysis {
public:
    explicit AudioAnalysis(const AudioFacts& facts, SpectrumObserver observer = {},
                           ObserverSpacing spacing = ObserverSpacing::halfWindow);
    ~AudioAnalysis();
    AudioAnalysis(const AudioAnalysis&) = delete;
    AudioAnalysis& operator=(const AudioAnalysis&) = delete;

    // Blocks of any length; a block inside a tag is skipped.
    void add(const DecodedBlock& block);
    AnalysisResult finish();
    // The same with the facts as the decoder knows them at the end (a
    // bitrate that varies without saying so, a duration nothing declared):
    // the rules judge what the whole file turned out to be.
    AnalysisResult finish(const AudioFacts& knownAtEnd);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quelvane
