/*
 * Decodes any container FFmpeg knows, opened by path or from an already opened stream through a
 * read callback, into DecodedBlocks. Both openers build an FfmpegInput and hand it to Start, which
 * picks the audio stream, opens its codec and fills AudioFacts; a failed opening returns no input.
 * NextFfmpegBlock then drives FFmpeg's send/receive loop. Convert converts each decoded frame
 * once, and Slice hands it out in slices of at most largestBlock samples. The block and the
 * buffers behind it live inside the input and are overwritten as decoding goes on; the input is
 * freed through CloseInput.
 */
#include "decoding/ffmpeg_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace quelvane {

namespace {

// Size of the av_malloc'd buffer that the custom AVIO context of a stream input reads into through
// ReadStream.
constexpr int streamBufferSize = 64 * 1024;
// Errors in a row after which a stream counts as one that cannot be decoded.
constexpr int errorsInARowLimit = 64;
// The most samples per channel in one block.
constexpr size_t largestBlock = 8192;

// Silences FFmpeg's logging for the whole process; call_once runs it only on the first call from
// either opener, even across threads.
void Quieten()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The read callback for stream inputs. A short read is passed on as it is, but zero bytes must
// become an FFmpeg error code: EIO when the stream reports an error, end of file otherwise. The
// stream opener maps EIO to readFailed.
int ReadStream(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<std::FILE*>(opaque);
    const size_t got = std::fread(buffer, 1, size_t(size), file);
    if (got == 0) return std::ferror(file) ? AVERROR(EIO) : AVERROR_EOF;
    return int(got);
}

// The container in words, as the tool shows it.
std::string FormatName(const AVInputFormat* format)
{
    struct Name {
        const char* ffmpeg;
        const char* shown;
    };
    static constexpr Name names[] = {
        {"wav", "WAV"},
        {"w64", "Wave64"},
        {"aiff", "AIFF"},
        {"flac", "FLAC"},
        {"mov,mp4,m4a,3gp,3g2,mj2", "MP4"},
        {"ogg", "Ogg"},
        {"asf", "ASF"},
        {"ape", "Monkey's Audio"},
        {"wv", "WavPack"},
        {"matroska,webm", "Matroska"},
        {"mpc", "Musepack"},
        {"mpc8", "Musepack"},
        {"aac", "AAC (ADTS)"},
        {"mp3", "MPEG audio"},
        {"caf", "CAF"},
        {"tta", "TTA"},
        {"dsf", "DSF"},
        {"au", "Sun AU"},
    };
    // Matched against FFmpeg's exact short name, comma list included as for the MP4 family. A
    // format missing from the table shows FFmpeg's long name, or its short name when it has no
    // long one.
    for (const Name& name : names)
        if (std::strcmp(format->name, name.ffmpeg) == 0) return name.shown;
    return format->long_name != nullptr ? format->long_name : format->name;
}

}  // namespace

// All FFmpeg state for one input, made by the openers and released through CloseInput.
struct FfmpegInput {
    // For a stream input, holds the FILE that the AVIO context reads from, for as long as the
    // input lives; empty when opened by path.
    UniqueFile stream;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Index of the chosen audio stream in format->streams; packets of any other stream are read
    // and dropped.
    int streamIndex = -1;
    unsigned bits = 0;  // bits of an integer sample, 0 for other codecs
    // Set once reading has ended and a null packet has asked the codec to flush; after that,
    // EAGAIN from the codec means it has nothing left.
    bool draining = false;
    // Once set, each later NextFfmpegBlock call returns null at once without touching `failure`.
    bool ended = false;
    // Reset by each frame the codec yields. errorsInARowLimit failures with no good frame between
    // them end decoding as damaged.
    int errorsInARow = 0;
    // Packets of the audio stream read so far, counted before they are sent, so refused ones are
    // included.
    int64_t packets = 0;
    // The last decoded frame, converted, and how much of it was handed out:
    // frames longer than largestBlock (WavPack's half seconds, Monkey's
    // Audio's seconds) go out in slices.
    size_t frameLength = 0;
    // Samples per channel of the current frame already given out. When it equals frameLength a new
    // frame is needed, as at the start where both are 0.
    size_t handedOut = 0;
    // Channel count of the converted frame; Slice uses it to find each plane.
    int frameChannels = 0;
    // True when `integers` holds this frame's samples, so Slice also fills integerChannels.
    bool frameIntegers = false;
    // The block handed out, and the buffers behind its spans, reused.
    DecodedBlock block;
    // Planar floats of the current frame: channel c starts at c × frame length.
    std::vector<float> floats;
    std::vector<int32_t> integers;
    // One pointer per float plane, the output array that swr_convert writes into.
    std::vector<uint8_t*> planes;

    // Frees in reverse order of building. FFmpeg's free functions take the pointer's address,
    // accept null and reset it, so a half-built input from a failed opening is released the same
    // way.
    ~FfmpegInput()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        // The custom AVIO context of a stream input is left open here because of
        // AVFMT_FLAG_CUSTOM_IO; it is freed just below.
        avformat_close_input(&format);
        if (io != nullptr) {
            // Frees the buffer the context holds now, since FFmpeg may have replaced the one first
            // allocated.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

namespace {

// Given to FfmpegInputDeleter, so the delete runs in this module, where FfmpegInput is a complete
// type.
void CloseInput(FfmpegInput* input)
{
    delete input;
}

// A failed opening carries no input; the partly built input the caller held is destroyed when it
// goes out of scope.
FfmpegOpening Fail(DecodeFailure failure, std::string detail)
{
    return {nullptr, failure, std::move(detail)};
}

// FFmpeg's text for an error code, used as a failure's detail.
std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Finds the audio stream, opens its decoder and fills the facts.
FfmpegOpening Start(FfmpegInputPtr input, AudioFacts& facts)
{
    AVFormatContext* format = input->format;
    const std::string formatName = FormatName(format->iformat);
    // Probing reads packets to fill in the stream parameters; a container that fails here is
    // reported as not audio, with its format's name.
    if (avformat_find_stream_info(format, nullptr) < 0) return Fail(DecodeFailure::notAudio, formatName);
    const AVCodec* decoder = nullptr;
    // AVERROR_DECODER_NOT_FOUND means an audio stream exists but no decoder for it does; any other
    // negative value is taken as no audio stream at all.
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index == AVERROR_DECODER_NOT_FOUND) return Fail(DecodeFailure::noDecoder, formatName);
    if (index < 0) return Fail(DecodeFailure::noAudioStream, formatName);
    input->streamIndex = index;
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;

    // The codec context is stored in the input at once, so any early return below still frees it
    // along with the input.
    input->codec = avcodec_alloc_context3(decoder);
    if (input->codec == nullptr) return Fail(DecodeFailure::outOfMemory, "");
    if (avcodec_parameters_to_context(input->codec, parameters) < 0 ||
        avcodec_open2(input->codec, decoder, nullptr) < 0)
        return Fail(DecodeFailure::noDecoder, formatName);
    input->packet = av_packet_alloc();
    input->frame = av_frame_alloc();
    if (input->packet == nullptr || input->frame == nullptr) return Fail(DecodeFailure::outOfMemory, "");

    // Facts are written only after every step above has succeeded, so a failed opening leaves the
    // caller's facts as they were.
    facts.format = formatName;
    facts.codec = avcodec_get_name(parameters->codec_id);
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    // Lossless comes from the codec's descriptor properties, not from the container.
    facts.lossless = descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0;
    facts.sampleRate = unsigned(parameters->sample_rate);
    facts.channels = unsigned(parameters->ch_layout.nb_channels);
    // Some decoders name their sample format only once they have decoded;
    // the stream's parameters then hold what probing the stream found.
    AVSampleFormat sampleFormat = input->codec->sample_fmt;
    if (sampleFormat == AV_SAMPLE_FMT_NONE) sampleFormat = AVSampleFormat(parameters->format);
    // Only these integer formats qualify; float and double codecs keep bitsPerSample at 0, as do
    // lossy ones through the check below.
    const bool integerSamples = sampleFormat == AV_SAMPLE_FMT_U8 || sampleFormat == AV_SAMPLE_FMT_U8P ||
                                sampleFormat == AV_SAMPLE_FMT_S16 || sampleFormat == AV_SAMPLE_FMT_S16P ||
                                sampleFormat == AV_SAMPLE_FMT_S32 || sampleFormat == AV_SAMPLE_FMT_S32P;
    if (facts.lossless && integerSamples) {
        // Declared raw bits first, then the coded width, then the full width of the sample format.
        // For example, a 16-bit PCM stream declaring neither gets 2 bytes × 8 = 16.
        unsigned bits = unsigned(parameters->bits_per_raw_sample);
        if (bits == 0) bits = unsigned(parameters->bits_per_coded_sample);
        if (bits == 0 || bits > 32) bits = unsigned(av_get_bytes_per_sample(sampleFormat) * 8);
        input->bits = bits;
        facts.bitsPerSample = bits;
    }
    // The stream's own bitrate is preferred over the container's, which covers the whole file.
    if (parameters->bit_rate > 0) {
        facts.bitrate = parameters->bit_rate;
    } else if (format->bit_rate > 0) {
        facts.bitrate = format->bit_rate;
    }
    // A stream duration counts ticks of its time base: 441000 ticks at 1/44100 give 10 s. The
    // container's duration is in AV_TIME_BASE units, microseconds.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        facts.durationSeconds = double(stream->duration) * av_q2d(stream->time_base);
    } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        facts.durationSeconds = double(format->duration) / AV_TIME_BASE;
    }
    // The stream's tags are read before the container's, and only the first encoder found is kept.
    for (AVDictionary* tags : {stream->metadata, format->metadata}) {
        if (const AVDictionaryEntry* entry = av_dict_get(tags, "encoder", nullptr, 0); entry && facts.encoder.empty())
            facts.encoder = entry->value;
    }
    return {std::move(input), DecodeFailure::none, ""};
}

}  // namespace

// Opened by path, FFmpeg does its own file I/O, so `stream` and `io` stay empty.
FfmpegOpening OpenFfmpegInput(const std::filesystem::path& path, AudioFacts& facts)
{
    Quieten();
    // From here on the input owns everything made; any early return frees it through CloseInput.
    FfmpegInputPtr input(new FfmpegInput, FfmpegInputDeleter{CloseInput});
    // "file:" keeps a name with a colon from being taken for a protocol; the
    // name's bytes go to open() unchanged.
    const std::string url = "file:" + path.string();
    const int opened = avformat_open_input(&input->format, url.c_str(), nullptr, nullptr);
    // The file was opened and read already: what FFmpeg refuses now is its
    // content (an empty file gives EINVAL, unknown bytes INVALIDDATA).
    if (opened == AVERROR(ENOMEM)) return Fail(DecodeFailure::outOfMemory, "");
    if (opened < 0) return Fail(DecodeFailure::notAudio, ErrorText(opened));
    return Start(std::move(input), facts);
}

// Reads the FILE the input now owns, from where it stands, through ReadStream. Nothing can be
// sought back, so probing works from bytes read once.
FfmpegOpening OpenFfmpegInput(UniqueFile stream, AudioFacts& facts)
{
    Quieten();
    FfmpegInputPtr input(new FfmpegInput, FfmpegInputDeleter{CloseInput});
    input->stream = std::move(stream);
    // The buffer is av_malloc'd for the AVIO context to hold; if making the context fails, the
    // buffer is freed here instead.
    auto* buffer = static_cast<unsigned char*>(av_malloc(streamBufferSize));
    input->io = buffer == nullptr ? nullptr
                                  : avio_alloc_context(buffer, streamBufferSize, 0, input->stream.get(), ReadStream,
                                                       nullptr, nullptr);
    if (input->io == nullptr) {
        av_free(buffer);
        return Fail(DecodeFailure::outOfMemory, "");
    }
    // Tells FFmpeg not to seek, since the stream is read only forward.
    input->io->seekable = 0;
    input->format = avformat_alloc_context();
    if (input->format == nullptr) return Fail(DecodeFailure::outOfMemory, "");
    input->format->pb = input->io;
    // Marks the I/O as the caller's, so closing the format context leaves `io` for the destructor
    // to free.
    input->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int opened = avformat_open_input(&input->format, nullptr, nullptr, nullptr);
    if (opened < 0) {
        // avformat_open_input frees the context on failure.
        return Fail(opened == AVERROR(EIO) ? DecodeFailure::readFailed : DecodeFailure::notAudio, ErrorText(opened));
    }
    return Start(std::move(input), facts);
}

namespace {

// The frame as planar floats, and as right-aligned integers when the codec
// stores integers. FFmpeg hands 24-bit samples over in the top bits of 32.
bool Convert(FfmpegInput& input)
{
    AVFrame* frame = input.frame;
    const int channels = frame->ch_layout.nb_channels;
    const int length = frame->nb_samples;
    // The resampler is built from the first converted frame's layout, format and rate, and then
    // reused. It converts to planar floats at the same rate.
    if (input.resampler == nullptr) {
        if (swr_alloc_set_opts2(&input.resampler, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(input.resampler) < 0)
            return false;
    }
    // `floats` holds channels × length samples, with channel c starting at c × length.
    input.floats.resize(size_t(channels) * size_t(length));
    input.planes.resize(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        input.planes[size_t(c)] = reinterpret_cast<uint8_t*>(&input.floats[size_t(c) * length]);
    // frameLength is set from the count swr_convert returns, not from nb_samples.
    const int converted = swr_convert(input.resampler, input.planes.data(), length,
                                      const_cast<const uint8_t**>(frame->extended_data), length);
    if (converted < 0) return false;

    input.block.sampleRate = unsigned(frame->sample_rate);
    input.frameLength = size_t(converted);
    input.handedOut = 0;
    input.frameChannels = channels;
    input.frameIntegers = false;
    const auto format = AVSampleFormat(frame->format);
    const bool integerFormat = format == AV_SAMPLE_FMT_U8 || format == AV_SAMPLE_FMT_U8P ||
                               format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P ||
                               format == AV_SAMPLE_FMT_S32 || format == AV_SAMPLE_FMT_S32P;
    // Integers are kept only when Start found a lossless integer codec and this frame arrived in
    // an integer format.
    if (input.bits == 0 || !integerFormat) return true;
    input.frameIntegers = true;
    input.integers.resize(size_t(channels) * size_t(length));
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // S32 samples carry their bits at the top: with 24 bits the shift is 8, so 0x12345600 becomes
    // 0x123456, and the arithmetic shift keeps the sign. U8 and S16 are not shifted.
    const int shift = (format == AV_SAMPLE_FMT_S32 || format == AV_SAMPLE_FMT_S32P) ? 32 - int(input.bits) : 0;
    for (int c = 0; c < channels; ++c) {
        int32_t* out = &input.integers[size_t(c) * length];
        // Packed formats interleave all channels in plane 0, so sample i of channel c sits at i ×
        // channels + c; planar formats give each channel its own plane.
        const uint8_t* data = frame->extended_data[planar ? c : 0];
        const int step = planar ? 1 : channels;
        const int offset = planar ? 0 : c;
        switch (format) {
            case AV_SAMPLE_FMT_U8:
            case AV_SAMPLE_FMT_U8P:
                // Unsigned 8-bit is centred on 128: 200 becomes 72 and 0 becomes −128.
                for (int i = 0; i < length; ++i) out[i] = int32_t(data[i * step + offset]) - 128;
                break;
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P: {
                const auto* samples = reinterpret_cast<const int16_t*>(data);
                for (int i = 0; i < length; ++i) out[i] = samples[i * step + offset];
                break;
            }
            default: {
                const auto* samples = reinterpret_cast<const int32_t*>(data);
                for (int i = 0; i < length; ++i) out[i] = samples[i * step + offset] >> shift;
                break;
            }
        }
    }
    return true;
}

// The next slice of the converted frame as the block.
const DecodedBlock* Slice(FfmpegInput& input)
{
    // A 20000-sample frame goes out over three calls as 8192, 8192 and 3616 samples.
    const size_t start = input.handedOut;
    const size_t count = std::min(largestBlock, input.frameLength - start);
    // The stride is the full frame length, because `floats` was sized to channels × nb_samples;
    // `integers` uses the same layout.
    const size_t stride = input.floats.size() / size_t(input.frameChannels);
    DecodedBlock& block = input.block;
    block.length = count;
    // The spans are rebuilt on each call and point into `floats` and `integers`, so a block stays
    // valid only until Convert refills them.
    block.channels.clear();
    block.integerChannels.clear();
    for (size_t c = 0; c < size_t(input.frameChannels); ++c) {
        block.channels.emplace_back(&input.floats[c * stride + start], count);
        if (input.frameIntegers) block.integerChannels.emplace_back(&input.integers[c * stride + start], count);
    }
    input.handedOut += count;
    return &block;
}

}  // namespace

// Frames are pulled before packets are fed. A converted frame with samples left is sliced first;
// otherwise the codec is asked for a frame, and a packet is read only when it answers EAGAIN. A
// call returns at most one block.
const DecodedBlock* NextFfmpegBlock(FfmpegInput& input, FrameDamage& damage, DecodeFailure& failure,
                                    std::string& detail)
{
    while (!input.ended) {
        if (input.handedOut < input.frameLength) return Slice(input);
        const int received = avcodec_receive_frame(input.codec, input.frame);
        if (received == 0) {
            input.errorsInARow = 0;
            const bool converted = Convert(input);
            // The frame is released right after conversion, since its samples are now in `floats`
            // and `integers`.
            av_frame_unref(input.frame);
            if (!converted) {
                // Any conversion failure, from the resampler or from swr_convert, is reported as
                // out of memory.
                failure = DecodeFailure::outOfMemory;
                return nullptr;
            }
            continue;
        }
        // The codec gives end of file after the flush that draining started, so this is the normal
        // end.
        if (received == AVERROR_EOF) break;
        if (received != AVERROR(EAGAIN)) {
            // A frame the codec could not make: skipped like players do.
            ++damage.badFrames;
            if (damage.first.size() < FrameDamage::eventsKept)
                damage.first.push_back({DamageKind::badFrame, -1, int32_t(input.packets), 0, "undecodable audio"});
            // The damage record keeps only the first eventsKept events, while badFrames keeps
            // counting.
            if (++input.errorsInARow >= errorsInARowLimit) {
                failure = DecodeFailure::damaged;
                return nullptr;
            }
            continue;
        }
        // Already draining and still EAGAIN: the codec has nothing more to give.
        if (input.draining) break;
        // The decoder wants the next packet of the stream.
        const int read = av_read_frame(input.format, input.packet);
        if (read < 0) {
            // The container's end and data it can no longer parse both end reading without
            // failing: a null packet flushes the codec, and the frames it still holds are handed
            // out. Any other read error fails with FFmpeg's text.
            if (read != AVERROR_EOF && read != AVERROR_INVALIDDATA) {
                failure = DecodeFailure::readFailed;
                detail = ErrorText(read);
                return nullptr;
            }
            input.draining = true;
            avcodec_send_packet(input.codec, nullptr);
            continue;
        }
        if (input.packet->stream_index == input.streamIndex) {
            ++input.packets;
            // The byte position is saved for the damage record, whose frame number is the packet's
            // index from 0, packets − 1.
            const int64_t position = input.packet->pos;
            const int sent = avcodec_send_packet(input.codec, input.packet);
            // A refused packet is recorded as a bad frame, with its position and size, and
            // skipped; EAGAIN is not counted as a refusal.
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                ++damage.badFrames;
                if (damage.first.size() < FrameDamage::eventsKept)
                    damage.first.push_back({DamageKind::badFrame, position, int32_t(input.packets - 1),
                                            input.packet->size, "undecodable packet"});
                if (++input.errorsInARow >= errorsInARowLimit) {
                    av_packet_unref(input.packet);
                    failure = DecodeFailure::damaged;
                    return nullptr;
                }
            }
        }
        // Each packet read is unreferenced before the next read reuses it, whether it was sent,
        // refused or belongs to another stream.
        av_packet_unref(input.packet);
    }
    input.ended = true;
    return nullptr;
}

// Packets of the audio stream read so far, refused ones included.
int64_t FfmpegPacketCount(const FfmpegInput& input)
{
    return input.packets;
}

}  // namespace quelvane
