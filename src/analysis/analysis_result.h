// What the analysis of one file yields: one record, from which every output
// (text, JSON, CSV, database, report, Python) is written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/decoded_audio.h"

namespace quelvane {

// The one answer per file, most serious first: the first of these whose
// finding is present becomes the verdict.
enum class Verdict {
    empty,            // no sample decoded
    silent,           // samples, but none with sound
    tooShortToJudge,  // less than minimumSoundingSeconds of sound: figures given, nothing judged
    upsampled,        // a high rate holding the content of a lower one
    lossySourced,     // a lossless file holding a lossy encoder's band limit
    partlyLossy,      // some time spans band-limited like a lossy source, the rest not
    suspect,          // a lossy file whose content ends far below what its bitrate gives
    padded,           // integer samples whose low bits never change
    monoAsStereo,     // several channels holding one signal
    noEvidence,       // nothing found; a transcode from a full-band lossy file looks like this too
};

enum class FindingKind {
    upsampled,
    lossySourced,
    partlyLossy,
    suspect,
    padded,
    monoAsStereo,
    nearMono,  // channels that differ only faintly: told, never a verdict
};

std::string_view VerdictWord(Verdict verdict);
std::string_view FindingKindWord(FindingKind kind);

struct TimeSpan {
    double startSeconds = 0;
    double endSeconds = 0;
};

struct Finding {
    FindingKind kind = FindingKind::lossySourced;
    std::string detail;           // one sentence in words, with the figures behind it
    std::vector<TimeSpan> spans;  // where it holds; empty for the whole file
};

// The bandwidth of one stretch of a few seconds.
struct BandwidthSegment {
    double startSeconds = 0;
    double endSeconds = 0;
    std::optional<double> bandwidthHz;  // nullopt: no sound in the stretch
    bool wall = false;                  // its content ends at a sharp, deep drop
};

// How the content ends: an encoder's lowpass is a deep wall at the same
// frequency all through the file; a natural roll-off is a gentle slope.
struct Edge {
    double sharpnessDbPerKHz = 0;  // the fall across the edge, per kHz
    double depthDb = 0;            // level just below the edge minus level just above it
    bool wall = false;             // sharp and deep enough to be a filter's
    // Share (0..1) of the stretches with sound whose own bandwidth lies
    // within steadyToleranceHz of the file's; 1 for a lowpass met everywhere.
    double steadiness = 0;
    double spreadHz = 0;  // how far the stretches' bandwidths scatter (interquartile range)
};

struct AnalysisResult {
    static constexpr int currentSchemaVersion = 1;
    int schemaVersion = currentSchemaVersion;

    AudioFacts facts;              // as the decoder gave them; durationSeconds measured when missing
    size_t samplesPerChannel = 0;  // what was analysed (blocks inside tags left out)
    double soundingSeconds = 0;    // time whose level is above the silence threshold

    std::optional<double> bandwidthHz;  // where the content ends; nullopt without sound
    std::string bandwidthClass;         // full / high / medium / low, or silent / empty
    Edge edge;
    std::vector<BandwidthSegment> bandwidthTrack;

    std::optional<unsigned> usedBits;            // integer codecs: bits that ever change
    std::optional<unsigned> originalSampleRate;  // upsampled files: the rate the content came from
    std::optional<double> expectedBandwidthHz;   // lossy files: what the encoder and bitrate give
    // Several channels: the power of each channel's difference from the
    // first against the first's, in dB (the largest); nullopt for mono or
    // silence. channelsIdentical: equal within float rounding.
    std::optional<double> channelDifferenceDb;
    bool channelsIdentical = false;

    // The mean power spectrum of the sounding audio, all channels, in dB (a
    // full-scale sine at 0 dB); bin k is k * facts.sampleRate / fftLength.
    size_t fftLength = 0;
    std::vector<float> longTermSpectrumDb;

    Verdict verdict = Verdict::empty;
    std::vector<Finding> findings;
};

}  // namespace quelvane
