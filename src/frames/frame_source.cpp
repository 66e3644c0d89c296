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

bool FrameSource::nextFrame()
{
    for (;;) {
        if (stream_.buffer == nullptr || stream_.error == MAD_ERROR_BUFLEN) {
            if (!refill()) return false;
        }
        if (mad_frame_decode(&frame_, &stream_) == 0) {
            ++frameCount_;
            mad_synth_frame(&synth_, &frame_);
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
