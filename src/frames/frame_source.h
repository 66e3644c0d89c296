// Turns an MPEG audio file into decoded, synthesised frames: reads it in
// blocks, hands them to libmad, and sorts libmad's errors into those that
// are skipped, those that ask for more input and those that end the call.
#pragma once

#include <mad.h>

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "frames/frame_damage.h"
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
    // The same for a native path, whatever its bytes (see OpenPathForReading),
    // and for nothing that merely converts to one.
    template <std::same_as<std::filesystem::path> Path>
    bool open(const Path& path)
    {
        return openFile(OpenPathForReading(path));
    }
    // The same for a file opened already, such as standard input: it is read
    // from where it stands, as a stream, and closed with the source.
    bool open(UniqueFile file) { return openFile(std::move(file)); }

    // Decodes and synthesises the next frame: true with its PCM available
    // until the next call, false at the end of the input or when decoding
    // stopped (failed() tells which).
    bool nextFrame();

    // Closes the file, then releases the decoder. Safe to call twice.
    void close();

    int32_t frameCount() const { return frameCount_; }
    bool failed() const { return failed_; }

    // Where the last frame starts in the file, in bytes.
    int64_t frameOffset() const { return stream_.this_frame == nullptr ? 0 : streamOffset(stream_.this_frame); }
    // True when the last frame lies inside a tag: bytes of a tag that happen
    // to look like frames. It is decoded and counted like any frame (the
    // exports' reports have always included such frames), but it is no audio.
    bool frameInsideTag() const { return insideTag_; }
    // What was skipped so far; complete once nextFrame() has returned false.
    const FrameDamage& damage() const { return damage_; }

    // The first channel's samples of the last frame: 28 fractional bits.
    std::span<const int32_t> firstChannel() const { return {synth_.pcm.samples[0], synth_.pcm.length}; }
    // Channel `c` of the last frame, below synthesisedChannelCount().
    std::span<const int32_t> channel(unsigned c) const { return {synth_.pcm.samples[c], synth_.pcm.length}; }
    unsigned sampleRate() const { return synth_.pcm.samplerate; }
    // The last frame's bitrate as its header states it (bits per second), and
    // its length in the file.
    uint64_t frameBitrate() const { return frame_.header.bitrate; }
    int64_t frameBytes() const { return stream_.next_frame - stream_.this_frame; }
    // How many channels of the last frame were synthesised.
    unsigned synthesisedChannelCount() const { return synth_.pcm.channels; }

private:
    bool openFile(UniqueFile file);
    bool refill();

    int64_t streamOffset(const unsigned char* at) const { return bufferOffset_ + (at - buffer_.data()); }
    size_t peek(int64_t offset, std::span<unsigned char> out) const;
    int64_t skipTags(int64_t offset);
    bool insideTag(int64_t offset) const;
    void noteGap(int64_t end);
    void noteFrame();
    void noteBadFrame();
    void noteEnd();
    void addEvent(DamageKind kind, int64_t offset, int64_t bytes, const char* reason = "");

    SynthesisedChannels channels_;
    UniqueFile file_;
    bool decoderLive_ = false;
    int32_t frameCount_ = 0;
    bool failed_ = false;

    // Where buffer_[0] lies in the file, and how many of its bytes are the
    // file's (the guard bytes are not).
    int64_t bufferOffset_ = 0;
    size_t bufferFill_ = 0;
    int64_t bytesRead_ = 0;
    // Where the next frame is due: the end of the last frame outside tags,
    // -1 until the first such frame.
    int64_t expected_ = -1;
    bool insideTag_ = false;
    bool ended_ = false;
    std::vector<TagSpan> tags_;
    // The last bytes read from a stream, which cannot be read again: where
    // the tags at its end are found once the stream has ended.
    static constexpr size_t streamTailSize = 4096;
    bool streamInput_ = false;
    std::vector<unsigned char> streamTail_;
    FrameDamage damage_;

    mad_stream stream_{};
    mad_frame frame_{};
    mad_synth synth_{};
    // The data of one read plus room for the guard bytes behind the last frame.
    std::array<unsigned char, readSize + MAD_BUFFER_GUARD> buffer_{};
};

}  // namespace quelvane
