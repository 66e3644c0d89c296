/*
 * Turns a finished analysis into findings and a verdict. Judge first settles empty, silent and
 * too-short files, then measures how steady the per-stretch bandwidth track is. It then tests in
 * turn for upsampling, a lossy wall through a lossless file, lossy walls in only some stretches, a
 * shortfall against the encoder's expected bandwidth, padded low bits, and identical or nearly
 * identical channels. Each test that holds adds a Finding, and VerdictOf picks the most serious.
 * The helpers read the long-term spectrum as linear power and the track through pointers into
 * result.bandwidthTrack.
 */
#include "analysis/verdict_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "analysis/audio_analysis.h"
#include "analysis/band_edge.h"
#include "analysis/encoder_bandwidth.h"

namespace quelvane {
namespace {

// One decimal: 16670 Hz gives "16.7 kHz".
std::string KHz(double hz)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f kHz", hz / 1000.0);
    return text;
}

// Bin 0 is left out and the top index is clamped to the last bin; an empty range gives -300 dB.
// Example at 44100 Hz with a 4096-point transform (about 10.77 Hz per bin): 1500..3000 Hz averages
// bins 140..278.
double MeanDb(std::span<const double> power, double binHz, double lowHz, double highHz)
{
    const auto first = static_cast<size_t>(std::max(1.0, std::ceil(lowHz / binHz)));
    const auto last = std::min(power.size() - 1, static_cast<size_t>(std::floor(highHz / binHz)));
    if (last < first) return -300.0;
    double sum = 0;
    for (size_t k = first; k <= last; ++k) sum += power[k];
    return 10.0 * std::log10(std::max(sum / static_cast<double>(last - first + 1), 1e-30));
}

// Only stretches that received an edge count. The pointers stay valid only while the track is
// unchanged.
std::vector<const BandwidthSegment*> Sounding(const std::vector<BandwidthSegment>& track)
{
    std::vector<const BandwidthSegment*> sounding;
    for (const BandwidthSegment& segment : track)
        if (segment.bandwidthHz) sounding.push_back(&segment);
    return sounding;
}

// Consecutive stretches merged into spans.
std::vector<TimeSpan> Spans(const std::vector<const BandwidthSegment*>& segments)
{
    std::vector<TimeSpan> spans;
    for (const BandwidthSegment* segment : segments) {
        if (!spans.empty() && std::fabs(spans.back().endSeconds - segment->startSeconds) < 1e-6)
            spans.back().endSeconds = segment->endSeconds;
        else
            spans.push_back({segment->startSeconds, segment->endSeconds});
    }
    return spans;
}

// Steadiness is the share of stretches within steadyToleranceHz of the file's edge. The spread is
// taken between sorted indices n/4 and 3n/4: for 4 stretches, values 1 and 3.
void MeasureSteadiness(AnalysisResult& result)
{
    const auto sounding = Sounding(result.bandwidthTrack);
    if (sounding.empty() || !result.bandwidthHz) return;
    std::vector<double> bandwidths;
    size_t steady = 0;
    for (const BandwidthSegment* segment : sounding) {
        bandwidths.push_back(*segment->bandwidthHz);
        if (std::fabs(*segment->bandwidthHz - *result.bandwidthHz) <= steadyToleranceHz) ++steady;
    }
    std::sort(bandwidths.begin(), bandwidths.end());
    result.edge.steadiness = static_cast<double>(steady) / static_cast<double>(sounding.size());
    result.edge.spreadHz = bandwidths[bandwidths.size() * 3 / 4] - bandwidths[bandwidths.size() / 4];
}

// The upper end of the range where a wall in a lossless file means a lossy source.
double LossyWallHighestHz(unsigned sampleRate)
{
    return sampleRate >= 48'000 ? lossyWallHighestHz48 : lossyWallHighestHz44;
}

// A wall that stays put: every stretch keeps under it, and enough of them
// (a third of those with sound, at least one) reach it with a wall of their own.
bool SteadyWall(const AnalysisResult& result)
{
    const auto sounding = Sounding(result.bandwidthTrack);
    if (sounding.empty() || !result.bandwidthHz) return false;
    size_t atWall = 0;
    for (const BandwidthSegment* segment : sounding) {
        // One stretch reaching well above the file's edge is enough to rule out a steady wall.
        if (*segment->bandwidthHz > *result.bandwidthHz + steadyToleranceHz + 400.0) return false;
        if (segment->wall && std::fabs(*segment->bandwidthHz - *result.bandwidthHz) <= steadyToleranceHz) ++atWall;
    }
    // Example: 9 stretches with sound need 3 at the wall.
    return atWall >= 1 && atWall * 3 >= sounding.size();
}

// A file at a high rate whose content ends at a lower rate's Nyquist
// frequency: either at a wall there, or with a deep notch there and the
// resampler's images above it.
struct Upsampling {
    unsigned fromRate = 0;
    bool images = false;  // the resampler's mirror image lies above the old Nyquist frequency
};

std::optional<Upsampling> UpsampledFrom(const AnalysisResult& result, std::span<const double> power)
{
    const unsigned rate = result.facts.sampleRate;
    if (!result.bandwidthHz || result.fftLength == 0) return std::nullopt;
    const double nyquist = rate / 2.0;
    const double binHz = static_cast<double>(rate) / static_cast<double>(result.fftLength);
    // The high rates are judged from a wall or a notch at each lower
    // Nyquist frequency; 44.1 and 48 kHz files from a notch with images
    // above it only, at the Nyquist frequencies of 22.05, 24 and 32 kHz
    // (lame resamples to 32 kHz below 112 kbps): a wall there is as likely
    // an encoder's lowpass.
    const bool highRate = rate >= 88'200;
    constexpr std::array<double, 7> lowerNyquists{11'025.0, 12'000.0, 16'000.0, 22'050.0, 24'000.0, 44'100.0, 48'000.0};
    for (double f0 : lowerNyquists) {
        if (f0 + 3'000.0 > nyquist - 500.0) break;
        if (highRate && f0 < 22'050.0) continue;
        // A resampler's filter ends anywhere from a little below the old
        // Nyquist frequency (sox: 21.4 kHz from 44.1) to a little above it
        // (ffmpeg's transition runs on to 25.3 kHz from 44.1). Of 44.1 and
        // 48 kHz, whose ranges overlap, the source is the one whose Nyquist
        // frequency the filter has already cut into: 6 dB or more below the
        // level of the band under it.
        if (highRate && result.edge.wall && *result.bandwidthHz >= 0.80 * f0 && *result.bandwidthHz <= 1.15 * f0) {
            const double passband = MeanDb(power, binHz, 0.6 * f0, 0.8 * f0);
            const double atNyquist = MeanDb(power, binHz, f0, f0 + 500.0);
            if (passband - atNyquist >= 6.0) return Upsampling{static_cast<unsigned>(2 * f0), false};
            continue;
        }
        const double below = MeanDb(power, binHz, f0 - 3'000.0, f0 - 1'500.0);
        const double notch = MeanDb(power, binHz, f0 - 300.0, f0 + 300.0);
        const double above = MeanDb(power, binHz, f0 + 1'500.0, f0 + 3'000.0);
        // Needs a notch 30 dB under the band below, 10 dB under the band above, and content past
        // the old Nyquist frequency.
        if (below - notch >= 30.0 && above - notch >= 10.0 && *result.bandwidthHz > f0)
            return Upsampling{static_cast<unsigned>(2 * f0), true};
    }
    return std::nullopt;
}

void Add(AnalysisResult& result, FindingKind kind, std::string detail, std::vector<TimeSpan> spans = {})
{
    result.findings.push_back(Finding{kind, std::move(detail), std::move(spans)});
}

// nearMono is not in the order, so a file with only that finding is judged noEvidence.
Verdict VerdictOf(const std::vector<Finding>& findings)
{
    // Most serious first.
    constexpr std::array<std::pair<FindingKind, Verdict>, 6> order{{
        {FindingKind::upsampled, Verdict::upsampled},
        {FindingKind::lossySourced, Verdict::lossySourced},
        {FindingKind::partlyLossy, Verdict::partlyLossy},
        {FindingKind::suspect, Verdict::suspect},
        {FindingKind::padded, Verdict::padded},
        {FindingKind::monoAsStereo, Verdict::monoAsStereo},
    }};
    for (const auto& [kind, verdict] : order)
        for (const Finding& finding : findings)
            if (finding.kind == kind) return verdict;
    return Verdict::noEvidence;
}

}  // namespace

// Example: 16670 Hz is "medium", 19500 Hz "full".
std::string_view BandwidthClass(double hz)
{
    if (hz >= 19'500.0) return "full";
    if (hz >= 17'500.0) return "high";
    if (hz >= 15'500.0) return "medium";
    return "low";
}

// Expects the facts, track and edge that finish filled in; longTermPower is linear mean power per
// bin.
void Judge(AnalysisResult& result, std::span<const double> longTermPower)
{
    const AudioFacts& facts = result.facts;
    if (result.samplesPerChannel == 0) {
        result.bandwidthClass = "empty";
        result.verdict = Verdict::empty;
        return;
    }
    if (!result.bandwidthHz || result.soundingSeconds <= 0) {
        result.bandwidthClass = "silent";
        result.verdict = Verdict::silent;
        return;
    }
    result.bandwidthClass = BandwidthClass(*result.bandwidthHz);
    MeasureSteadiness(result);
    // Lossless files have no encoder lowpass to compare against.
    result.expectedBandwidthHz = facts.lossless ? std::nullopt : ExpectedBandwidthHz(facts);
    // Short files still get a class and steadiness, but no findings.
    if (result.soundingSeconds < minimumSoundingSeconds) {
        result.verdict = Verdict::tooShortToJudge;
        return;
    }

    const double bandwidth = *result.bandwidthHz;
    const double nyquist = facts.sampleRate / 2.0;
    const bool steadyWall = result.edge.wall && SteadyWall(result);

    if (const auto upsampling = UpsampledFrom(result, longTermPower)) {
        result.originalSampleRate = upsampling->fromRate;
        const std::string from = std::to_string(upsampling->fromRate) + " Hz";
        std::string detail =
            upsampling->images ? "content stops at " + KHz(upsampling->fromRate / 2.0) + ", the Nyquist frequency of " +
                                     from + " audio, and what lies above it mirrors what lies below"
                               : "content ends at " + KHz(bandwidth) + ", at the Nyquist frequency of " + from +
                                     " audio (" + KHz(upsampling->fromRate / 2.0) + ")";
        detail += ", in a " + std::to_string(facts.sampleRate) + " Hz file: likely upsampled from " + from;
        Add(result, FindingKind::upsampled, std::move(detail));
    }

    // The wall must also leave aboveWallHz of room below the Nyquist frequency to show there is
    // nothing above it.
    const bool lossyRange = bandwidth >= lossyWallLowestHz && bandwidth <= LossyWallHighestHz(facts.sampleRate) &&
                            bandwidth <= nyquist - aboveWallHz;
    bool wholeFileLossy = false;
    // An upsampling finding rules this out, since its wall is explained by the resampler.
    if (facts.lossless && facts.sampleRate >= 32'000 && steadyWall && lossyRange && !result.originalSampleRate) {
        wholeFileLossy = true;
        std::string detail = "content ends at a wall at " + KHz(bandwidth) + " (" +
                             std::to_string(static_cast<int>(std::lround(result.edge.depthDb))) +
                             " dB down within 2 kHz) all through a lossless file, as a lossy encoder's lowpass";
        if (const std::string sources = LikelySources(bandwidth, facts.sampleRate); !sources.empty())
            detail += "; likely from " + sources;
        Add(result, FindingKind::lossySourced, std::move(detail));
    }

    // Stretches with a wall of their own in the lossy range, against stretches
    // with content well above it. Lossless files only: AAC and Vorbis
    // encoders move their own band limit with the music.
    if (facts.lossless && !wholeFileLossy && !result.originalSampleRate) {
        const auto sounding = Sounding(result.bandwidthTrack);
        std::vector<double> walls;
        // Only stretches with a wall of their own in the lossy range are collected.
        for (const BandwidthSegment* segment : sounding)
            if (segment->wall && *segment->bandwidthHz >= lossyWallLowestHz &&
                *segment->bandwidthHz <= std::min(LossyWallHighestHz(facts.sampleRate), nyquist - aboveWallHz))
                walls.push_back(*segment->bandwidthHz);
        if (walls.size() >= 2) {
            std::sort(walls.begin(), walls.end());
            // The upper median of the walls found.
            const double wall = walls[walls.size() / 2];
            std::vector<const BandwidthSegment*> limited;
            size_t above = 0;
            for (const BandwidthSegment* segment : sounding) {
                // Stretches near neither the wall nor aboveWallHz above it count for neither side.
                if (segment->wall && std::fabs(*segment->bandwidthHz - wall) <= steadyToleranceHz)
                    limited.push_back(segment);
                else if (*segment->bandwidthHz >= wall + aboveWallHz)
                    ++above;
            }
            // Two stretches on each side are needed, so a single odd stretch proves nothing.
            if (limited.size() >= 2 && above >= 2) {
                auto spans = Spans(limited);
                // snprintf truncates the text to 160 bytes.
                char detail[160];
                std::snprintf(detail, sizeof detail,
                              "%zu of %zu stretches with sound end at a wall at %s, the rest reach %s", limited.size(),
                              sounding.size(), KHz(wall).c_str(), KHz(bandwidth).c_str());
                Add(result, FindingKind::partlyLossy, detail, std::move(spans));
            }
        }
    }

    // Example: content ending at 16670 Hz gives a likely source of 128 kbps, the last lame lowpass
    // at or below 16670 + 700 Hz.
    if (result.expectedBandwidthHz && steadyWall && bandwidth < *result.expectedBandwidthHz - suspectShortfallHz) {
        std::string detail;
        // Adding 500 before dividing by 1000 rounds bits per second to the nearest kbps.
        if (facts.bitrate) detail = std::to_string((*facts.bitrate + 500) / 1000) + " kbps but ";
        detail += "content ends at " + KHz(bandwidth) + ", below the " + KHz(*result.expectedBandwidthHz) +
                  " that the encoder keeps";
        if (const auto kbps = LikelySourceBitrateKbps(bandwidth))
            detail += ": likely re-encoded from about " + std::to_string(*kbps) + " kbps";
        Add(result, FindingKind::suspect, std::move(detail));
    }

    // A used count of 0 means every sample held one value, which is not padding. Example: 24-bit
    // samples with 16 used say the lowest 8 bits never change.
    if (result.usedBits && facts.bitsPerSample > 0 && *result.usedBits > 0 && *result.usedBits < facts.bitsPerSample) {
        Add(result, FindingKind::padded,
            std::to_string(facts.bitsPerSample) + "-bit samples whose lowest " +
                std::to_string(facts.bitsPerSample - *result.usedBits) +
                " bits never change: " + std::to_string(*result.usedBits) + " bits used");
    }

    // Identical channels are reported first; near mono is only checked when they are not
    // identical.
    if (result.channelsIdentical) {
        Add(result, FindingKind::monoAsStereo,
            "all " + std::to_string(facts.channels) + " channels hold the same signal");
    } else if (result.channelDifferenceDb && *result.channelDifferenceDb <= nearMonoDb) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "the channels differ only at %.0f dB below the first",
                      -*result.channelDifferenceDb);
        Add(result, FindingKind::nearMono, detail);
    }
    result.verdict = VerdictOf(result.findings);
}

std::string_view VerdictWord(Verdict verdict)
{
    switch (verdict) {
        case Verdict::empty:
            return "empty";
        case Verdict::silent:
            return "silent";
        case Verdict::tooShortToJudge:
            return "too short to judge";
        case Verdict::upsampled:
            return "upsampled";
        case Verdict::lossySourced:
            return "lossy-sourced";
        case Verdict::partlyLossy:
            return "partly lossy";
        case Verdict::suspect:
            return "suspect";
        case Verdict::padded:
            return "padded";
        case Verdict::monoAsStereo:
            return "mono as stereo";
        case Verdict::noEvidence:
            return "no evidence";
    }
    // Reached only for a value outside the listed enumerators.
    return "no evidence";
}

std::string_view FindingKindWord(FindingKind kind)
{
    switch (kind) {
        case FindingKind::upsampled:
            return "upsampled";
        case FindingKind::lossySourced:
            return "lossy-sourced";
        case FindingKind::partlyLossy:
            return "partly lossy";
        case FindingKind::suspect:
            return "suspect";
        case FindingKind::padded:
            return "padded";
        case FindingKind::monoAsStereo:
            return "mono as stereo";
        case FindingKind::nearMono:
            return "near mono";
    }
    return "";
}

}  // namespace quelvane
