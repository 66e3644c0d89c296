// Where the content of a mean power spectrum ends, and what the end looks
// like: a filter's wall (a deep drop within a kilohertz) or a slope.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace quelvane {

// A bin counts as content when its power (1 = a full-scale sine) is above
// both the absolute floor and the relative one: the absolute floor lies
// above the quantisation noise of dithered 16-bit audio, the relative one
// below the loudest bins by more than any music's treble falls.
inline constexpr double contentFloorNoiseDb = -92.0;  // as the power of white noise over the whole band, dBFS
inline constexpr double contentBelowLoudestDb = 90.0;

// A wall: at least this much lower just above the edge than just below it,
// the two levels measured over 1 kHz bands 1.8 kHz apart.
inline constexpr double wallDepthDb = 25.0;

struct BandEdge {
    double bandwidthHz = 0;  // the end of the content
    double depthDb = 0;      // level just below the edge minus level just above it
    double sharpnessDbPerKHz = 0;
    bool wall = false;        // deep enough to be a filter's
    bool reachesTop = false;  // content up to the Nyquist frequency: no edge at all
};

// `power` holds bins 0 .. fftLength/2 of a mean power spectrum. nullopt when
// no bin counts as content.
std::optional<BandEdge> FindBandEdge(std::span<const double> power, unsigned sampleRate, size_t fftLength);

// The level drop (dB) from the band [hz - 1500, hz - 500] to the band
// [hz + 300, hz + 1300]; nullopt when a band falls outside the spectrum.
std::optional<double> DropAcross(std::span<const double> power, unsigned sampleRate, size_t fftLength, double hz);

}  // namespace quelvane
