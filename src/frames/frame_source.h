// Turns an MPEG audio file into decoded, synthesised frames: reads it in
// blocks, hands them to libmad, and sorts libmad's errors into those that
// are skipped, those that ask for more input and those that end the call.
#pragma once

#include <mad.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/native_file.h"

namespace quelvane {

// Which channels of each frame are synthesised to PCM.
enum class SynthesisedChannels {
    first,  // the first channel alone: all that the analysis reads
    all,    // every channel of the frame, as libmad does by itself
};

class FrameSource {
public:
    static constexpr size_t readSize = 81'920;

    explicit FrameSource(SynthesisedChannels channels = SynthesisedChannels::first) : channels_(channels) {}
    FrameSource(const FrameSource&) = delete;
    FrameSource& operator=(const FrameSource&) = delete;
    ~FrameSource() { close(); }

    // Initialises the decoder and opens `path`. False when the file cannot be
    // opened; nothing needs closing then.
    bool open(std::u16string_view path);

    // Decodes and synthesises the next frame: true with its PCM available
    // until the next call, false at the end of the input or when decoding
    // stopped (failed() tells which).
    bool nextFrame();

    // Closes the file, then releases the decoder. Safe to call twice.
    void close();

    int32_t frameCount() const { return frameCount_; }
    bool failed() const { return failed_; }

    // The first channel's samples of the last frame: 28 fractional bits.
    std::span<const int32_t> firstChannel() const { return {synth_.pcm.samples[0], synth_.pcm.length}; }
    unsigned sampleRate() const { return synth_.pcm.samplerate; }
    // How many channels of the last frame were synthesised.
    unsigned synthesisedChannelCount() const { return synth_.pcm.channels; }

private:
    bool refill();
    void synthesise();

    SynthesisedChannels channels_;
    UniqueFile file_;
    bool decoderLive_ = false;
    int32_t frameCount_ = 0;
    bool failed_ = false;
    mad_stream stream_{};
    mad_frame frame_{};
    mad_synth synth_{};
    // The data of one read plus room for the guard bytes behind the last frame.
    std::array<unsigned char, readSize + MAD_BUFFER_GUARD> buffer_{};
};

}  // namespace quelvane
