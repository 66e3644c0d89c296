#include "frames/frame_source.h"

#include <cstring>

namespace quelvane {

bool FrameSource::open(std::u16string_view path)
{
    frameCount_ = 0;
    failed_ = false;
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
    file_ = OpenForReading(path);
    // The initialisations allocate nothing, so a file that cannot be opened
    // leaves nothing to release.
    decoderLive_ = file_ != nullptr;
    return decoderLive_;
}

// Moves the undecoded tail of the last block to the front and reads behind it.
// False at the end of the input.
bool FrameSource::refill()
{
    size_t remaining = 0;
    if (stream_.next_frame != nullptr) {
        remaining = static_cast<size_t>(stream_.bufend - stream_.next_frame);
        std::memmove(buffer_.data(), stream_.next_frame, remaining);
    }
    size_t count = std::fread(buffer_.data() + remaining, 1, readSize - remaining, file_.get());
    if (count == 0) {
        failed_ = std::ferror(file_.get()) != 0;
        return false;
    }
    // libmad decodes a frame only when MAD_BUFFER_GUARD bytes follow it, so the
    // last frame of the file needs zeros behind it. They go in only once the
    // file reports its end: before that, the next block supplies the bytes.
    if (std::feof(file_.get())) {
        std::memset(buffer_.data() + remaining + count, 0, MAD_BUFFER_GUARD);
        count += MAD_BUFFER_GUARD;
    }
    mad_stream_buffer(&stream_, buffer_.data(), remaining + count);
    stream_.error = MAD_ERROR_NONE;
    return true;
}

// libmad's synthesis filters as many channels as the frame header's mode
// names, one after the other, and half of its work on a stereo frame goes to
// the second channel, which nothing here reads. Shown a single-channel mode,
// it filters the first channel alone, and its samples come out bit for bit
// the same: each channel runs through a filter state of its own in the
// synthesis record, the first channel's subband samples are where they were,
// and the phase that the channels share moves on by the frame's slot count,
// whatever the number of channels. The second channel's filter state then
// stays behind, but no later frame reads it either. The real mode goes back
// at once, so the frame record stays as the decoder left it (the next decode
// writes a new header anyway).
void FrameSource::synthesise()
{
    if (channels_ == SynthesisedChannels::all) {
        mad_synth_frame(&synth_, &frame_);
        return;
    }
    const mad_mode mode = frame_.header.mode;
    frame_.header.mode = MAD_MODE_SINGLE_CHANNEL;
    mad_synth_frame(&synth_, &frame_);
    frame_.header.mode = mode;
}

bool FrameSource::nextFrame()
{
    for (;;) {
        if (stream_.buffer == nullptr || stream_.error == MAD_ERROR_BUFLEN) {
            if (!refill()) return false;
        }
        if (mad_frame_decode(&frame_, &stream_) == 0) {
            ++frameCount_;
            synthesise();
            return true;
        }
        // Lost sync on tags, junk or the guard bytes, damaged frames: skip
        // without a trace. A buffer-length error asks for the next block.
        if (MAD_RECOVERABLE(stream_.error) || stream_.error == MAD_ERROR_BUFLEN) continue;
        failed_ = true;
        return false;
    }
}

void FrameSource::close()
{
    if (!decoderLive_) return;
    file_.reset();
    mad_frame_finish(&frame_);
    mad_stream_finish(&stream_);
    decoderLive_ = false;
}

}  // namespace quelvane
