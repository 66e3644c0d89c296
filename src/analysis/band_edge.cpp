#include "analysis/band_edge.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quelvane {
namespace {

// The spectrum's power summed up to each bin, for band means in constant time.
struct BandMeans {
    std::vector<double> prefix;
    double binHz;

    BandMeans(std::span<const double> power, unsigned sampleRate, size_t fftLength)
        : prefix(power.size() + 1, 0.0), binHz(static_cast<double>(sampleRate) / static_cast<double>(fftLength))
    {
        for (size_t k = 0; k < power.size(); ++k) prefix[k + 1] = prefix[k] + power[k];
    }
    // The bins at the Nyquist frequency and the two below it are left out:
    // decoders leave a tone there (an MP3 decode of a file lowpassed at
    // 17 kHz has one at -96 dB), which the window spreads over two bins.
    size_t bins() const { return prefix.size() - 4; }
    // Mean power of the bins whose centres lie in [lowHz, highHz].
    std::optional<double> mean(double lowHz, double highHz) const
    {
        const double low = std::ceil(lowHz / binHz);
        const double high = std::floor(highHz / binHz);
        if (low < 1 || high >= static_cast<double>(bins()) || high < low) return std::nullopt;
        const auto first = static_cast<size_t>(low);
        const auto last = static_cast<size_t>(high);
        return (prefix[last + 1] - prefix[first]) / static_cast<double>(last - first + 1);
    }
};

double Db(double power)
{
    return 10.0 * std::log10(std::max(power, 1e-30));
}

constexpr double searchBandHz = 500.0;  // content is looked for in bands this wide
constexpr double belowLowHz = 1500.0, belowHighHz = 500.0;
constexpr double aboveLowHz = 300.0, aboveHighHz = 1300.0;
constexpr double minimumAboveHz = 200.0;
// Content in every 500 Hz band of this much below the edge makes a band.
constexpr double filledBelowHz = 3000.0;
// A wall under faint content above it drops at least this much.
constexpr double hiddenWallDepthDb = 40.0;
// Where, below the highest content, the passband of a wall ends: the
// highest frequency still within this of the level below the edge.
constexpr double passbandDropDb = 10.0;

std::optional<double> Drop(const BandMeans& means, double hz)
{
    // Near the top the band above is narrowed to what is left of the spectrum.
    const double topHz = static_cast<double>(means.bins() - 1) * means.binHz;
    const auto below = means.mean(hz - belowLowHz, hz - belowHighHz);
    const auto above = means.mean(hz + aboveLowHz, std::min(hz + aboveHighHz, topHz));
    if (!below || !above || std::min(hz + aboveHighHz, topHz) - (hz + aboveLowHz) < minimumAboveHz) return std::nullopt;
    return Db(*below) - Db(*above);
}

// A filter's wall ends a band of content; a lone tone (a test signal, a
// hum's harmonic) drops as deep but has nothing below it.
bool FilledBelow(const BandMeans& means, double floor, double hz)
{
    for (double low = hz - filledBelowHz; low < hz - belowHighHz; low += searchBandHz) {
        const auto level = means.mean(low, low + searchBandHz);
        if (!level || *level < floor) return false;
    }
    return true;
}

}  // namespace

std::optional<double> DropAcross(std::span<const double> power, unsigned sampleRate, size_t fftLength, double hz)
{
    return Drop(BandMeans(power, sampleRate, fftLength), hz);
}

std::optional<BandEdge> FindBandEdge(std::span<const double> power, unsigned sampleRate, size_t fftLength)
{
    if (power.size() < 8 || sampleRate == 0) return std::nullopt;
    const BandMeans means(power, sampleRate, fftLength);
    const double nyquist = sampleRate / 2.0;

    // White noise of power P spreads P * 6 / N over each bin of a Hann window.
    const double absoluteFloor = std::pow(10.0, contentFloorNoiseDb / 10.0) * 6.0 / static_cast<double>(fftLength);
    double loudest = 0;
    const auto firstBin = static_cast<size_t>(std::ceil(100.0 / means.binHz));
    for (size_t k = firstBin; k < power.size(); ++k) loudest = std::max(loudest, power[k]);
    const double floor = std::max(absoluteFloor, loudest * std::pow(10.0, -contentBelowLoudestDb / 10.0));

    // The highest band of content, scanning down from the top in steps of a bin.
    std::optional<double> highest;
    for (size_t k = means.bins() - 1; k >= firstBin && k > 0; --k) {
        const double hz = static_cast<double>(k) * means.binHz;
        const auto level = means.mean(hz - searchBandHz, hz);
        if (level && *level >= floor) {
            highest = hz;
            break;
        }
    }
    if (!highest) return std::nullopt;
    // The band found ends up to its width above the content: narrow it down
    // to the highest 100 Hz that holds content.
    for (double hz = *highest; hz > *highest - searchBandHz; hz -= means.binHz) {
        const auto level = means.mean(hz - 100.0, hz);
        if (level && *level >= floor) {
            highest = hz;
            break;
        }
    }

    BandEdge edge;
    edge.bandwidthHz = *highest;
    const auto drop = Drop(means, *highest);
    if (!drop) {
        // No room above the content to see an edge: it reaches the top.
        edge.reachesTop = true;
        edge.bandwidthHz = nyquist;
        return edge;
    }
    double wallHz = *highest;
    double depth = *drop;
    bool wall = depth >= wallDepthDb && FilledBelow(means, floor, wallHz);
    if (!wall) {
        // A wall under faint content: a resampler's transition band, or the
        // aliasing of a decoder, runs on above an encoder's lowpass. The
        // highest deep drop with a band of content under it and nothing
        // within hiddenWallDepthDb of that content above it, up to the end.
        const double highestHz = *highest;
        for (double hz = highestHz - 100.0; hz > belowLowHz + filledBelowHz; hz -= 100.0) {
            const auto hidden = Drop(means, hz);
            if (!hidden || *hidden < hiddenWallDepthDb || !FilledBelow(means, floor, hz)) continue;
            const auto below = means.mean(hz - belowLowHz, hz - belowHighHz);
            const auto rest = means.mean(hz + aboveLowHz, highestHz);
            if (!below || !rest || Db(*below) - Db(*rest) < hiddenWallDepthDb) continue;
            wallHz = hz;
            depth = *hidden;
            wall = true;
            break;
        }
    }
    edge.bandwidthHz = wallHz;
    edge.depthDb = depth;
    const double spanKHz = ((aboveLowHz + aboveHighHz) / 2.0 + (belowLowHz + belowHighHz) / 2.0) / 1000.0;
    edge.sharpnessDbPerKHz = depth / spanKHz;
    edge.wall = wall;
    if (edge.wall) {
        // The end of the passband: the highest bin still close to the level below the edge.
        const double passLevel =
            *means.mean(wallHz - belowLowHz, wallHz - belowHighHz) * std::pow(10.0, -passbandDropDb / 10.0);
        const auto top = static_cast<size_t>(wallHz / means.binHz);
        const auto bottom = static_cast<size_t>(std::max(1.0, (wallHz - belowLowHz) / means.binHz));
        for (size_t k = top; k > bottom; --k) {
            const double hz = static_cast<double>(k) * means.binHz;
            const auto level = means.mean(hz - 100.0, hz);
            if (level && *level >= passLevel) {
                edge.bandwidthHz = hz;
                break;
            }
        }
    }
    return edge;
}

}  // namespace quelvane
