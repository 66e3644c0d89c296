#include "frames/frame_source.h"

#include <algorithm>
#include <cstring>

#include "frames/audio_tags.h"

namespace quelvane {

bool FrameSource::open(std::u16string_view path)
{
    return openFile(OpenForReading(path));
}

bool FrameSource::openFile(UniqueFile file)
{
    close();
    frameCount_ = 0;
    failed_ = false;
    bufferOffset_ = 0;
    bufferFill_ = 0;
    bytesRead_ = 0;
    expected_ = -1;
    insideTag_ = false;
    ended_ = false;
    tags_.clear();
    streamTail_.clear();
    damage_ = FrameDamage{};
    mad_stream_init(&stream_);
    mad_frame_init(&frame_);
    mad_synth_init(&synth_);
    // Asked for the first channel alone, libmad still reads both channels and
    // runs the stereo processing that the first depends on, then leaves the
    // second channel's transform and synthesis out: the first channel's
    // samples are the same, at about two thirds of the cost of a stereo frame.
    if (channels_ == SynthesisedChannels::first) mad_stream_options(&stream_, MAD_OPTION_FIRSTCHANNEL);
    file_ = std::move(file);
    // The initialisations allocate nothing, so a file that cannot be opened
    // leaves nothing to release.
    decoderLive_ = file_ != nullptr;
    if (!decoderLive_) return false;
    // A file (not a stream) shows its closing tags before decoding starts,
    // so that frames that seem to lie inside them are known as such.
    const auto size = RegularFileSize(file_.get());
    streamInput_ = !size;
    if (size) {
        std::FILE* raw = file_.get();
        const int64_t tagsStart = TagsAtEndStart(
            *size, [raw](int64_t offset, std::span<unsigned char> out) { return ReadAt(raw, offset, out); });
        if (tagsStart < *size) tags_.push_back({tagsStart, *size});
    }
    return true;
}

// Moves the undecoded tail of the last block to the front and reads behind it.
// False at the end of the input.
bool FrameSource::refill()
{
    size_t remaining = 0;
    if (stream_.next_frame != nullptr) {
        remaining = static_cast<size_t>(stream_.bufend - stream_.next_frame);
        bufferOffset_ += stream_.next_frame - buffer_.data();
        std::memmove(buffer_.data(), stream_.next_frame, remaining);
    }
    bufferFill_ = remaining;
    size_t count = std::fread(buffer_.data() + remaining, 1, readSize - remaining, file_.get());
    if (count == 0) {
        failed_ = std::ferror(file_.get()) != 0;
        return false;
    }
    bytesRead_ += static_cast<int64_t>(count);
    bufferFill_ += count;
    if (streamInput_) {
        const unsigned char* fresh = buffer_.data() + remaining;
        const size_t kept = std::min(count, streamTailSize);
        const size_t total = streamTail_.size() + kept;
        const size_t drop = total > streamTailSize ? total - streamTailSize : 0;
        streamTail_.erase(streamTail_.begin(), streamTail_.begin() + static_cast<ptrdiff_t>(drop));
        streamTail_.insert(streamTail_.end(), fresh + count - kept, fresh + count);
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
            if (!refill()) {
                if (!failed_) noteEnd();
                return false;
            }
        }
        if (mad_frame_decode(&frame_, &stream_) == 0) {
            ++frameCount_;
            noteFrame();
            mad_synth_frame(&synth_, &frame_);
            return true;
        }
        // Lost sync on tags, junk or the guard bytes, damaged frames: skip
        // them, counting what is damage. Errors of the frame's data (0x02xx)
        // come after a valid header, with the next frame's position known; a
        // lost sync or a bad header (0x01xx) sends libmad searching, and what
        // it skips shows as a gap before the next frame. A buffer-length
        // error asks for the next block.
        if ((stream_.error & 0xff00) == 0x0200) noteBadFrame();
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

// The bytes of the file at `offset`: from the block in memory when they are
// there, else read from the file (nothing for a stream).
size_t FrameSource::peek(int64_t offset, std::span<unsigned char> out) const
{
    size_t fromBuffer = 0;
    if (offset >= bufferOffset_ && offset < bufferOffset_ + static_cast<int64_t>(bufferFill_)) {
        const auto at = static_cast<size_t>(offset - bufferOffset_);
        fromBuffer = std::min(out.size(), bufferFill_ - at);
        std::memcpy(out.data(), buffer_.data() + at, fromBuffer);
        if (fromBuffer == out.size()) return fromBuffer;
    }
    const int64_t tailStart = bytesRead_ - static_cast<int64_t>(streamTail_.size());
    if (offset >= tailStart && offset < bytesRead_) {
        const auto at = static_cast<size_t>(offset - tailStart);
        const size_t fromTail = std::min(out.size(), streamTail_.size() - at);
        std::memcpy(out.data(), streamTail_.data() + at, fromTail);
        return std::max(fromBuffer, fromTail);
    }
    return std::max(fromBuffer, ReadAt(file_.get(), offset, out));
}

// Steps over the tags that follow one another from `offset`, learning their
// spans, and returns where they end.
int64_t FrameSource::skipTags(int64_t offset)
{
    for (int step = 0; step < 16; ++step) {
        const auto known =
            std::find_if(tags_.begin(), tags_.end(), [&](const TagSpan& t) { return t.start == offset; });
        if (known != tags_.end()) {
            offset = known->end;
            continue;
        }
        std::array<unsigned char, tagHeaderBytes> head{};
        const size_t got = peek(offset, head);
        const auto length = TagLengthAt(std::span(head.data(), got));
        if (!length) break;
        tags_.push_back({offset, offset + *length});
        offset += *length;
    }
    return offset;
}

bool FrameSource::insideTag(int64_t offset) const
{
    return std::any_of(tags_.begin(), tags_.end(),
                       [&](const TagSpan& t) { return offset >= t.start && offset < t.end; });
}

void FrameSource::addEvent(DamageKind kind, int64_t offset, int64_t bytes, const char* reason)
{
    if (damage_.first.size() < FrameDamage::eventsKept)
        damage_.first.push_back({kind, offset, frameCount_, bytes, reason});
}

// The bytes between where the next frame was due and `end`, past any tags
// there: lost to a sync search.
void FrameSource::noteGap(int64_t end)
{
    const int64_t from = skipTags(expected_);
    if (end <= from) return;
    ++damage_.lostSyncs;
    damage_.lostSyncBytes += end - from;
    addEvent(DamageKind::lostSync, from, end - from);
}

// Before the first frame of audio everything is leading junk or tags. A
// frame inside a tag is no audio and moves nothing on.
void FrameSource::noteFrame()
{
    const int64_t start = streamOffset(stream_.this_frame);
    if (expected_ < 0) {
        skipTags(0);
    } else if (start > expected_) {
        skipTags(expected_);
    }
    insideTag_ = !tags_.empty() && insideTag(start);
    if (insideTag_) return;
    if (expected_ >= 0 && start > expected_) noteGap(start);
    expected_ = streamOffset(stream_.next_frame);
}

void FrameSource::noteBadFrame()
{
    const int64_t start = streamOffset(stream_.this_frame);
    if (expected_ < 0) return;
    if (start > expected_) skipTags(expected_);
    if (insideTag(start)) return;
    if (start > expected_) noteGap(start);
    const bool crc = stream_.error == MAD_ERROR_BADCRC;
    if (crc) {
        ++damage_.badCrcs;
    } else {
        ++damage_.badFrames;
    }
    const int64_t end = streamOffset(stream_.next_frame);
    addEvent(crc ? DamageKind::badCrc : DamageKind::badFrame, start, end - start, mad_stream_errorstr(&stream_));
    expected_ = std::max(expected_, end);
}

// What follows the last frame, once the input has ended: tags, or bytes
// that are no frame, such as the start of a frame cut short.
void FrameSource::noteEnd()
{
    if (ended_ || expected_ < 0) return;
    ended_ = true;
    const int64_t from = skipTags(expected_);
    const int64_t tagsStart =
        TagsAtEndStart(bytesRead_, [this](int64_t offset, std::span<unsigned char> out) { return peek(offset, out); });
    const int64_t trailing = tagsStart - from;
    if (trailing <= 0) return;
    damage_.trailingBytes = trailing;
    addEvent(DamageKind::trailingBytes, from, trailing);
}

}  // namespace quelvane
