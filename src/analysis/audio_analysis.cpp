/*
 * Accumulates one file's measures block by block without keeping the audio. add copies each
 * channel's samples into a window of FftLengthFor(rate) samples; each time the window fills,
 * processWindow transforms it and the second half moves to the front, so windows start every half
 * window. Even-numbered windows are measured: their summed power goes into the current stretch,
 * and closeSegment turns each stretch into a BandwidthSegment and adds its sum to the long-term
 * spectrum. Integer samples feed UsedBits, and other channels are compared with the first. finish
 * closes the last stretch, finds the file's band edge and hands everything to Judge.
 */
#include "analysis/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/band_edge.h"
#include "analysis/used_bits.h"
#include "analysis/verdict_rules.h"
#include "analysis/window_transform.h"

namespace quelvane {

// Channels equal within this are one signal written twice: float rounding
// of a decoder's stereo matrix stays far below it, a 16-bit step is 3e-5.
constexpr float identicalChannelsTolerance = 1.0f / (1 << 20);

namespace {

// Eight float lanes summed into a double per block, loops without branches:
// the compiler keeps the lanes in vector registers.
constexpr size_t lanes = 8;

// Float partial sums per lane, then lane totals and the tail in double. Example, n = 20: the loop
// covers samples 0..15 in two passes, and 16..19 are added one by one.
double SumOfSquares(const float* x, size_t n)
{
    float sum[lanes] = {};
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        for (size_t j = 0; j < lanes; ++j) sum[j] += x[i + j] * x[i + j];
    double total = 0;
    for (float lane : sum) total += lane;
    for (; i < n; ++i) total += static_cast<double>(x[i]) * x[i];
    return total;
}

// The sum of the squares of x - y, and the largest |x - y| into `largest`.
double SquaresOfDifference(const float* x, const float* y, size_t n, float& largest)
{
    float sum[lanes] = {};
    float peak[lanes] = {};
    size_t i = 0;
    for (; i + lanes <= n; i += lanes) {
        for (size_t j = 0; j < lanes; ++j) {
            const float d = x[i + j] - y[i + j];
            sum[j] += d * d;
            // `largest` is never reset here, so it keeps the maximum over every call and every
            // channel of the file.
            peak[j] = std::max(peak[j], std::fabs(d));
        }
    }
    double total = 0;
    for (size_t j = 0; j < lanes; ++j) {
        total += sum[j];
        largest = std::max(largest, peak[j]);
    }
    for (; i < n; ++i) {
        const float d = x[i] - y[i];
        total += static_cast<double>(d) * d;
        largest = std::max(largest, std::fabs(d));
    }
    return total;
}

}  // namespace

// Created empty by the constructor; start sizes every buffer on the first non-empty block, so the
// rate, channel count and transform length stay fixed for the whole file.
struct AudioAnalysis::State {
    AudioFacts facts;
    SpectrumObserver observer;
    ObserverSpacing spacing = ObserverSpacing::halfWindow;
    unsigned rate = 0;
    size_t length = 0;  // transform length
    size_t hop = 0;     // half of it: windows start every half window
    // Windows per stretch. If the hop were 2048 at 44100 Hz: lround(2.0 * 44100 / 2048) =
    // lround(43.07) = 43. It is at least 1.
    size_t hopsPerSegment = 1;
    unsigned channels = 0;
    std::unique_ptr<WindowTransform> transform;

    std::vector<std::vector<float>> pending;  // per channel, the samples of the next window
    // Samples currently held in `pending`, the same for every channel; after each window it drops
    // back to length - hop.
    size_t filled = 0;
    // Every completed window, measured or not; also the time index that secondsAt converts.
    size_t windows = 0;
    size_t samples = 0;
    // Measured windows in which at least one channel was above silenceMeanSquare.
    size_t soundingWindows = 0;

    std::vector<float> power;
    std::vector<float> powerDb;
    std::vector<float> windowPower;  // all channels of one window

    std::vector<double> segmentPower;  // summed over the stretch's sounding windows and channels
    std::vector<double> segmentMean;
    size_t segmentSoundingWindows = 0;
    size_t segmentIndex = 0;
    std::vector<double> longTermPower;
    std::vector<BandwidthSegment> track;

    UsedBits usedBits;
    bool integerSamples = false;

    double firstChannelEnergy = 0;
    std::vector<double> differenceEnergy;  // per channel, against the first
    // The largest absolute sample difference of any channel from the first, over the whole file.
    float largestDifference = 0;

    void start(unsigned blockRate, size_t channelCount)
    {
        // A declared rate wins over the first block's rate.
        rate = facts.sampleRate != 0 ? facts.sampleRate : blockRate;
        channels = static_cast<unsigned>(channelCount);
        length = FftLengthFor(rate);
        hop = length / 2;
        hopsPerSegment = std::max<size_t>(1, static_cast<size_t>(std::lround(segmentSeconds * rate / hop)));
        transform = std::make_unique<WindowTransform>(length);
        pending.assign(channels, std::vector<float>(length, 0.0f));
        const size_t bins = length / 2 + 1;
        power.resize(bins);
        // dB spectra are only needed for the observer, so powerDb stays empty without one.
        if (observer) powerDb.resize(bins);
        windowPower.resize(bins);
        segmentPower.assign(bins, 0.0);
        segmentMean.assign(bins, 0.0);
        longTermPower.assign(bins, 0.0);
        differenceEnergy.assign(channels, 0.0);
        usedBits.declaredBits = facts.bitsPerSample;
    }

    double secondsAt(size_t window) const { return static_cast<double>(window * hop) / rate; }

    // The stretch's end is clamped to the samples read, so the last stretch can be shorter. A
    // stretch with no sounding windows gets no edge. Its power sum is added to longTermPower
    // before being cleared, so longTermPower ends up summing every measured sounding window.
    void closeSegment()
    {
        BandwidthSegment segment;
        segment.startSeconds = secondsAt(segmentIndex * hopsPerSegment);
        segment.endSeconds =
            std::min(secondsAt((segmentIndex + 1) * hopsPerSegment), static_cast<double>(samples) / rate);
        if (segmentSoundingWindows > 0) {
            // The edge is found on the stretch's mean, as the file's is.
            const double count = static_cast<double>(segmentSoundingWindows) * channels;
            for (size_t k = 0; k < segmentPower.size(); ++k) segmentMean[k] = segmentPower[k] / count;
            if (const auto edge = FindBandEdge(segmentMean, rate, length)) {
                segment.bandwidthHz = edge->bandwidthHz;
                segment.wall = edge->wall;
            }
        }
        track.push_back(segment);
        for (size_t k = 0; k < segmentPower.size(); ++k) longTermPower[k] += segmentPower[k];
        std::fill(segmentPower.begin(), segmentPower.end(), 0.0);
        segmentSoundingWindows = 0;
        ++segmentIndex;
    }

    // Windows start every half window. Every other one, side by side
    // without overlap, makes the spectra that are measured; the observer
    // sees them all. The measures are the same with or without an observer,
    // and cost one transform per window length of audio.
    void processWindow()
    {
        // Windows start a hop, half a window, apart, so only even ones sit side by side. Window 0
        // covers samples 0..N-1, window 1 starts at N/2, window 2 at N.
        const bool measured = windows % 2 == 0;
        const bool observed = observer && (measured || spacing == ObserverSpacing::halfWindow);
        if (!measured && !observed) {
            ++windows;
            return;
        }
        // Closes at most one stretch per call. With 43 windows per stretch, the first processed
        // window at index 43 or later closes stretch 0.
        if (windows / hopsPerSegment > segmentIndex) closeSegment();
        bool sounding = false;
        std::fill(windowPower.begin(), windowPower.end(), 0.0f);
        for (unsigned c = 0; c < channels; ++c) {
            if (!transform->ok()) break;
            transform->powerSpectrum(pending[c], power);
            // By Parseval's theorem the mean square of the samples is a third of
            // the bins' sum, with the Hann window and the scale of `power`.
            float sum = 0;
            for (size_t k = 0; k < power.size(); ++k) {
                sum += power[k];
                windowPower[k] += power[k];
            }
            // One channel with sound makes the whole window sounding.
            if (sum / 3.0f >= silenceMeanSquare) sounding = true;
            if (observed) {
                PowerToDb(power, powerDb);
                // powerDb is overwritten for the next channel, so the frame is valid only during
                // this call.
                observer(SpectrumFrame{secondsAt(windows), c, rate, length, powerDb});
            }
        }
        // Observed-only windows add nothing, so the measures do not depend on the observer.
        if (measured && sounding) {
            ++soundingWindows;
            ++segmentSoundingWindows;
            for (size_t k = 0; k < windowPower.size(); ++k) segmentPower[k] += windowPower[k];
        }
        ++windows;
    }

    // Energies add up over the whole file; each channel's difference is taken against channel 0,
    // not against its neighbour.
    void compareChannels(const DecodedBlock& block)
    {
        const float* first = block.channels[0].data();
        firstChannelEnergy += SumOfSquares(first, block.length);
        for (unsigned c = 1; c < channels; ++c)
            differenceEnergy[c] +=
                SquaresOfDifference(block.channels[c].data(), first, block.length, largestDifference);
    }
};

AudioAnalysis::AudioAnalysis(const AudioFacts& facts, SpectrumObserver observer, ObserverSpacing spacing)
    : state_(std::make_unique<State>())
{
    state_->spacing = spacing;
    state_->facts = facts;
    state_->observer = std::move(observer);
}

AudioAnalysis::~AudioAnalysis() = default;

// Until the first block with samples, nothing is sized.
void AudioAnalysis::add(const DecodedBlock& block)
{
    State& s = *state_;
    if (block.insideTag || block.length == 0 || block.channels.empty()) return;
    if (s.channels == 0) s.start(block.sampleRate, block.channels.size());
    // Channels beyond the first block's count are ignored; missing ones are filled with zeros
    // below.
    const size_t channels = std::min<size_t>(s.channels, block.channels.size());

    if (!block.integerChannels.empty()) {
        s.integerSamples = true;
        for (size_t c = 0; c < std::min(channels, block.integerChannels.size()); ++c)
            AddSamples(s.usedBits, block.integerChannels[c].first(block.length));
    }
    if (channels > 1) s.compareChannels(block);

    // Copies in chunks no larger than the room left in the window. Example: length 4096, filled
    // 2048, a block of 3000 samples: 2048 fill the window, it is processed and shifted, then the
    // remaining 952 follow.
    size_t done = 0;
    while (done < block.length) {
        const size_t take = std::min(block.length - done, s.length - s.filled);
        for (size_t c = 0; c < s.channels; ++c) {
            float* target = s.pending[c].data() + s.filled;
            if (c < channels)
                std::copy_n(block.channels[c].data() + done, take, target);
            else
                std::fill_n(target, take, 0.0f);
        }
        s.filled += take;
        done += take;
        if (s.filled == s.length) {
            s.processWindow();
            // The second half moves to the front so the next window overlaps this one by half.
            for (auto& channel : s.pending) std::copy(channel.begin() + s.hop, channel.end(), channel.begin());
            s.filled = s.length - s.hop;
        }
    }
    s.samples += block.length;
}

// Replaces all facts, but the rate and channel count were fixed by start and stay as they were.
AnalysisResult AudioAnalysis::finish(const AudioFacts& knownAtEnd)
{
    state_->facts = knownAtEnd;
    return finish();
}

AnalysisResult AudioAnalysis::finish()
{
    State& s = *state_;
    AnalysisResult result;
    result.facts = s.facts;
    result.samplesPerChannel = s.samples;
    if (s.samples == 0) {
        result.bandwidthClass = "empty";
        result.verdict = Verdict::empty;
        return result;
    }
    // A file shorter than one window gets one, its end filled with zeros.
    if (s.windows == 0) {
        for (auto& channel : s.pending)
            std::fill(channel.begin() + static_cast<std::ptrdiff_t>(s.filled), channel.end(), 0.0f);
        s.processWindow();
    }
    // Must run before the division below, because it adds the last stretch's sum to longTermPower.
    s.closeSegment();
    if (!result.facts.durationSeconds) result.facts.durationSeconds = static_cast<double>(s.samples) / s.rate;
    if (result.facts.sampleRate == 0) result.facts.sampleRate = s.rate;
    if (result.facts.channels == 0) result.facts.channels = s.channels;

    // Each sounding window counts as a full window of audio, capped at the file's length. Example:
    // 3 sounding windows of 4096 samples at 44100 Hz give 0.279 s.
    result.soundingSeconds =
        std::min(static_cast<double>(s.soundingWindows * s.length) / s.rate, static_cast<double>(s.samples) / s.rate);
    result.bandwidthTrack = std::move(s.track);
    result.fftLength = s.length;
    // At least 1, so a file with no sound divides by the channel count, not by zero.
    const double meanOf = static_cast<double>(std::max<size_t>(1, s.soundingWindows)) * s.channels;
    for (double& p : s.longTermPower) p /= meanOf;
    result.longTermSpectrumDb.resize(s.longTermPower.size());
    for (size_t k = 0; k < s.longTermPower.size(); ++k)
        result.longTermSpectrumDb[k] = static_cast<float>(10.0 * std::log10(std::max(s.longTermPower[k], 1e-30)));

    if (s.integerSamples) result.usedBits = UsedBitCount(s.usedBits);
    if (s.channels > 1 && s.firstChannelEnergy > 0) {
        double largest = 0;
        for (unsigned c = 1; c < s.channels; ++c) largest = std::max(largest, s.differenceEnergy[c]);
        // The loudest difference channel against channel 0's energy. Example: a ratio of 1e-6
        // gives -60 dB.
        result.channelDifferenceDb = 10.0 * std::log10(std::max(largest / s.firstChannelEnergy, 1e-30));
        result.channelsIdentical = s.largestDifference <= identicalChannelsTolerance;
    }

    if (s.soundingWindows > 0) {
        if (const auto edge = FindBandEdge(s.longTermPower, s.rate, s.length)) {
            result.bandwidthHz = edge->bandwidthHz;
            result.edge.sharpnessDbPerKHz = edge->sharpnessDbPerKHz;
            result.edge.depthDb = edge->depthDb;
            result.edge.wall = edge->wall;
        }
    }
    // Judge receives the linear mean power, not the dB copy.
    Judge(result, s.longTermPower);
    return result;
}

}  // namespace quelvane
