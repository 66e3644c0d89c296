#include "analysis/window_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

namespace quelvane {

size_t FftLengthFor(unsigned sampleRate)
{
    size_t length = 512;
    while (static_cast<double>(sampleRate) / static_cast<double>(length) > 12.0) length *= 2;
    return length;
}

void PowerToDb(std::span<const float> power, std::span<float> db)
{
    constexpr float tenLog10Of2 = 3.0102999566f;
    constexpr uint32_t smallestBits = std::bit_cast<uint32_t>(1e-20f);  // -200 dB
    const float* in = power.data();
    float* out = db.data();
    for (size_t k = 0; k < power.size(); ++k) {
        // Powers are not negative: as integers their bits order as the
        // floats do, and the floor is an integer maximum the vectoriser takes.
        const uint32_t bits = std::max(std::bit_cast<uint32_t>(in[k]) & 0x7FFFFFFFu, smallestBits);
        // p = m * 2^e with m in [1, 2): log2 p = e + log2 m.
        const auto exponent = static_cast<float>(static_cast<int32_t>(bits >> 23) - 127);
        const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
        // log2 m on [1, 2) from a polynomial in t = (m - 1) / (m + 1), whose
        // odd powers converge fast: log2 m = 2/ln2 (t + t^3/3 + t^5/5 + t^7/7).
        const float t = (m - 1.0f) / (m + 1.0f);
        const float t2 = t * t;
        const float series = t * (2.8853900818f + t2 * (0.9617966939f + t2 * (0.5770780164f + t2 * 0.4121985831f)));
        out[k] = tenLog10Of2 * (exponent + series);
    }
}

WindowTransform::WindowTransform(size_t length) : length_(length)
{
    float unitScale = 1.0f;
    av_tx_fn function = nullptr;
    if (av_tx_init(&context_, &function, AV_TX_FLOAT_RDFT, 0, static_cast<int>(length), &unitScale, 0) < 0) {
        context_ = nullptr;
        return;
    }
    transform_ = function;
    // Two spare floats, zeroed, after each buffer: libavutil 5.1's real
    // transform touches the input past its N samples (garbage there turned
    // whole bins into NaN).
    input_ = static_cast<float*>(av_mallocz((length + 2) * sizeof(float)));
    output_ = static_cast<float*>(av_mallocz((length + 2) * sizeof(float)));
    window_ = static_cast<float*>(av_malloc(length * sizeof(float)));
    if (input_ == nullptr || output_ == nullptr || window_ == nullptr) {
        av_tx_uninit(&context_);
        context_ = nullptr;
        return;
    }
    const double twoPi = 6.283185307179586;
    for (size_t i = 0; i < length; ++i)
        window_[i] =
            static_cast<float>(0.5 - 0.5 * std::cos(twoPi * static_cast<double>(i) / static_cast<double>(length)));
    // A full-scale sine through a Hann window peaks at N/4 in magnitude.
    const double peak = static_cast<double>(length) / 4.0;
    scale_ = static_cast<float>(1.0 / (peak * peak));
}

WindowTransform::~WindowTransform()
{
    av_tx_uninit(&context_);
    av_free(input_);
    av_free(output_);
    av_free(window_);
}

void WindowTransform::powerSpectrum(std::span<const float> samples, std::span<float> power)
{
    for (size_t i = 0; i < length_; ++i) input_[i] = samples[i] * window_[i];
    transform_(context_, output_, input_, sizeof(float));
    const size_t bins = length_ / 2 + 1;
    for (size_t k = 0; k < bins; ++k) {
        const float re = output_[2 * k];
        const float im = output_[2 * k + 1];
        power[k] = (re * re + im * im) * scale_;
    }
}

}  // namespace quelvane
