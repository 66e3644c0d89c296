// The windowed power spectrum of one block of N samples, through libavutil's
// real FFT. Owns its transform context and aligned buffers.
#pragma once

#include <cstddef>
#include <span>

struct AVTXContext;

namespace quelvane {

// The transform length for a sampling rate: the power of two that gives bins
// of 12 Hz or narrower (4096 at 44.1 and 48 kHz, 8192 at 96 kHz,
// 16384 at 192 kHz), at least 512.
size_t FftLengthFor(unsigned sampleRate);

// 10 * log10 of each power into `db` (the same length), floored at -200 dB,
// within 0.001 dB: a polynomial in the mantissa, cheap enough to turn every
// spectrum of a file into decibels for a picture.
void PowerToDb(std::span<const float> power, std::span<float> db);

class WindowTransform {
public:
    explicit WindowTransform(size_t length);
    ~WindowTransform();
    WindowTransform(const WindowTransform&) = delete;
    WindowTransform& operator=(const WindowTransform&) = delete;

    size_t length() const { return length_; }
    bool ok() const { return context_ != nullptr; }

    // Hann-windows `samples` (length() of them) and writes the power of bins
    // 0 .. length()/2 into `power`, scaled so that a full-scale sine reads 1
    // at its bin.
    void powerSpectrum(std::span<const float> samples, std::span<float> power);

private:
    size_t length_;
    AVTXContext* context_ = nullptr;
    void (*transform_)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
    float* input_ = nullptr;   // av_malloc'd, the windowed samples
    float* output_ = nullptr;  // av_malloc'd, length()/2 + 1 complex values
    float* window_ = nullptr;  // av_malloc'd
    float scale_ = 0;
};

}  // namespace quelvane
