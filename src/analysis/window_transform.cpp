#include "analysis/window_transform.h"

#include <cmath>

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
