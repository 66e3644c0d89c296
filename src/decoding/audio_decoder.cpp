/*
 * Opens an audio file or a one-pass stream, reads a window of its first bytes past any leading
 * ID3v2 tags, and picks a backend from those bytes. The backends are FFmpeg for recognised
 * containers, the in-house MPEG frame source when a run of frame headers is found, and FFmpeg for
 * anything else. State holds the facts, the failure and the handles of whichever backend was
 * chosen. Each open() replaces the whole State, and next() then yields blocks until it returns
 * null. For MPEG, facts are taken from the first frame up front and corrected from the counted
 * frames once decoding ends.
 */
#include "decoding/audio_decoder.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "decoding/ffmpeg_backend.h"
#include "decoding/mpeg_headers.h"
#include "decoding/stream_replay.h"
#include "frames/audio_tags.h"
#include "frames/frame_source.h"

namespace quelvane {

namespace {

// How much of the file after its leading ID3v2 tags the format is told from.
constexpr size_t probeWindow = 64 * 1024;
// libmad's samples carry 28 fractional bits.
constexpr float madScale = 1.0f / float(1 << 28);

// The first bytes of the audio, past the ID3v2 tags that lead the file.
struct ProbeWindow {
    // Byte position where the audio starts: the sum of the lengths of the tags skipped.
    int64_t offset = 0;
    std::vector<unsigned char> bytes;
};

// Skips at most 16 back-to-back ID3v2 tags, each read at the running offset, then reads up to
// probeWindow bytes from there.
ProbeWindow ReadProbeWindow(const ReadBytesAt& read)
{
    ProbeWindow window;
    for (int step = 0; step < 16; ++step) {
        std::array<unsigned char, tagHeaderBytes> head{};
        const size_t got = read(window.offset, head);
        // Fewer than 10 bytes cannot hold a tag header, so a short read or a missing "ID3" ends
        // the skipping.
        if (got < 10 || std::memcmp(head.data(), "ID3", 3) != 0) break;
        const auto length = TagLengthAt(std::span(head.data(), got));
        if (!length) break;
        window.offset += *length;
    }
    window.bytes.resize(probeWindow);
    // The second resize shrinks the window to what was actually read, so a short file gives a
    // short window, or an empty one at end of file.
    window.bytes.resize(read(window.offset, window.bytes));
    return window;
}

bool StartsWith(const ProbeWindow& window, size_t at, std::string_view magic)
{
    // The size check comes first, so a window too short for the magic never matches and memcmp
    // never reads past its end.
    return window.bytes.size() >= at + magic.size() && std::memcmp(&window.bytes[at], magic.data(), magic.size()) == 0;
}

// Containers whose bytes could hold MPEG audio (a WAV of MP3 frames) or
// samples that happen to look like frame headers: FFmpeg reads them.
bool IsKnownContainer(const ProbeWindow& window)
{
    // Each of these is compared at byte 0 of the audio, not of the file.
    static constexpr std::string_view magics[] = {"RIFF",
                                                  "RIFX",
                                                  "RF64",
                                                  "FORM",
                                                  "fLaC",
                                                  "OggS",
                                                  "wvpk",
                                                  "MAC ",
                                                  "MPCK",
                                                  "MP+",
                                                  "TTA1",
                                                  "caff",
                                                  ".snd",
                                                  "\x1A\x45\xDF\xA3",
                                                  "\x30\x26\xB2\x75\x8E\x66\xCF\x11"};
    for (std::string_view magic : magics)
        if (StartsWith(window, 0, magic)) return true;
    // This magic sits at byte 4, behind a four-byte field.
    return StartsWith(window, 4, "ftyp");
}

bool IsMpegAudio(const ProbeWindow& window)
{
    return FindMpegFrameRun(window.bytes).has_value();
}

// Catch-all, so with this table ChooseBackend never returns Backend::none.
bool Anything(const ProbeWindow&)
{
    return true;
}

enum class Backend { none, mpeg, ffmpeg };

// The backends in the order they are asked: the first that accepts the
// file's first bytes decodes it.
struct BackendChoice {
    Backend backend;
    bool (*accepts)(const ProbeWindow&);
};
// Order matters. Containers come before the MPEG check, so MPEG frames wrapped in a container go
// to FFmpeg rather than being read as raw frames.
constexpr BackendChoice backendOrder[] = {
    {Backend::ffmpeg, IsKnownContainer},
    {Backend::mpeg, IsMpegAudio},
    {Backend::ffmpeg, Anything},
};

Backend ChooseBackend(const ProbeWindow& window)
{
    for (const BackendChoice& choice : backendOrder)
        if (choice.accepts(window)) return choice.backend;
    return Backend::none;
}

// MPEG audio facts from the first frame of the run and its information frame.
// `estimated` tells a duration taken from the file's size and the first
// frame's bitrate, which holds only for a constant bitrate.
AudioFacts MpegFacts(const ProbeWindow& window, std::optional<int64_t> fileSize, bool& estimated)
{
    AudioFacts facts;
    // Dereferenced without checks: this runs only after ChooseBackend picked mpeg, which needs
    // FindMpegFrameRun to have succeeded on the same bytes.
    const size_t start = *FindMpegFrameRun(window.bytes);
    const std::span<const unsigned char> frame(window.bytes.data() + start, window.bytes.size() - start);
    const MpegHeader header = *ParseMpegHeader(frame);
    // The information frame is looked for only in the first 2048 bytes of the run.
    const MpegInfoFrame info = ParseMpegInfoFrame(frame.first(std::min<size_t>(frame.size(), 2048)), header);
    facts.format = "MPEG audio";
    facts.codec = "mp" + std::to_string(header.layer);
    facts.sampleRate = header.sampleRate;
    facts.channels = header.channels;
    facts.encoder = info.encoder;
    facts.vbrMethod = info.vbrMethod;
    facts.tagLowpassHz = info.lowpassHz;
    facts.vbr = info.vbr;
    // For example, 1152 samples at 44100 Hz give about 0.02612 s per frame.
    const double frameSeconds = double(header.samples) / header.sampleRate;
    if (info.frames && *info.frames > 0) {
        // For example, 10000 frames × 0.02612 s ≈ 261.2 s.
        facts.durationSeconds = double(*info.frames) * frameSeconds;
        // An "Info" frame marks a constant bitrate, which the headers state.
        if (info.vbr && info.bytes && *info.bytes > 0)
            facts.bitrate = int64_t(double(*info.bytes) * 8 / *facts.durationSeconds);
    }
    if (!facts.bitrate && header.bitrate > 0) facts.bitrate = header.bitrate;
    // For example, a 4,000,000-byte file with audio at offset 1000, a run starting at 0 and 128000
    // bit/s gives 3,999,000 × 8 / 128000 ≈ 249.9 s.
    estimated = !facts.durationSeconds && fileSize && header.bitrate > 0 && !info.vbr;
    if (estimated) facts.durationSeconds = double(*fileSize - window.offset - int64_t(start)) * 8 / header.bitrate;
    return facts;
}

}  // namespace

struct AudioDecoder::State {
    AudioFacts facts;
    DecodeFailure failure = DecodeFailure::none;
    std::string detail;
    Backend backend = Backend::none;

    // Non-null only for the MPEG backend; damage() and frameCount() use that to tell which backend
    // is in use.
    std::unique_ptr<FrameSource> mpeg;
    std::vector<float> floats;
    DecodedBlock block;
    double decodedSeconds = 0;
    // The audio frames' bytes and bitrates, for a file that declares neither
    // an average nor a variable bitrate: the frame after the first tells the
    // bitrate (the first may be an information frame).
    int64_t audioBytes = 0;
    int64_t audioFrames = 0;
    uint64_t secondBitrate = 0;
    bool bitrateVaries = false;
    bool durationEstimated = false;

    const FfmpegBackend* ffmpegBackend = nullptr;
    FfmpegInputPtr ffmpeg;
    FrameDamage ffmpegDamage;

    bool fail(DecodeFailure why, std::string what)
    {
        failure = why;
        detail = std::move(what);
        return false;
    }
    bool start(const ProbeWindow& window, UniqueFile file, const std::filesystem::path* path);
    const DecodedBlock* nextMpeg();
};

bool AudioDecoder::State::start(const ProbeWindow& window, UniqueFile file, const std::filesystem::path* path)
{
    // On the FFmpeg path, facts are filled in by openFile or openStream instead of MpegFacts.
    backend = ChooseBackend(window);
    if (backend == Backend::mpeg) {
        const auto size = RegularFileSize(file.get());
        facts = MpegFacts(window, size, durationEstimated);
        mpeg = std::make_unique<FrameSource>(SynthesisedChannels::all);
        // A failed open of the frame source is reported as a lack of memory.
        if (!mpeg->open(std::move(file))) return fail(DecodeFailure::outOfMemory, "");
        return true;
    }
    std::string problem;
    ffmpegBackend = LoadFfmpegBackend(problem);
    if (ffmpegBackend == nullptr) return fail(DecodeFailure::noDecoder, std::move(problem));
    // A known path lets FFmpeg open the file itself; a stream is handed over as the already-opened
    // replay.
    FfmpegOpening opening =
        path != nullptr ? ffmpegBackend->openFile(*path, facts) : ffmpegBackend->openStream(std::move(file), facts);
    if (!opening.input) return fail(opening.failure, std::move(opening.detail));
    ffmpeg = std::move(opening.input);
    return true;
}

const DecodedBlock* AudioDecoder::State::nextMpeg()
{
    if (!mpeg->nextFrame()) {
        // The failure is recorded, but the facts below are still finalised. Later calls then stop
        // at the failure check in next().
        if (mpeg->failed()) fail(DecodeFailure::damaged, "");
        // What was decoded is the duration, unless a header declared it.
        if (!facts.durationSeconds || durationEstimated) facts.durationSeconds = decodedSeconds;
        // Headers alone told a constant bitrate, but the frames vary: the
        // average over the file is the bitrate.
        if (bitrateVaries && !facts.vbr && decodedSeconds > 0) {
            facts.vbr = true;
            // For example, 5,000,000 audio bytes over 261.2 s gives about 153,139 bit/s.
            facts.bitrate = int64_t(double(audioBytes) * 8 / decodedSeconds);
        }
        return nullptr;
    }
    // Each channel is converted into its own contiguous run of floats. The block's spans point
    // into floats, so they are valid only until the next call resizes it.
    const unsigned channels = mpeg->synthesisedChannelCount();
    const size_t length = mpeg->firstChannel().size();
    floats.resize(size_t(channels) * length);
    block.channels.clear();
    for (unsigned c = 0; c < channels; ++c) {
        const auto fixed = mpeg->channel(c);
        float* out = &floats[c * length];
        // A fixed-point value of 1 << 28 becomes 1.0f.
        for (size_t i = 0; i < length; ++i) out[i] = float(fixed[i]) * madScale;
        block.channels.emplace_back(out, length);
    }
    block.sampleRate = mpeg->sampleRate();
    block.length = length;
    block.exactFirstChannel = mpeg->firstChannel();
    block.insideTag = mpeg->frameInsideTag();
    // Frames inside a tag count toward neither the duration nor the bitrate tallies.
    if (!block.insideTag && block.sampleRate != 0) {
        decodedSeconds += double(length) / block.sampleRate;
        audioBytes += mpeg->frameBytes();
        // The second audio frame sets the reference bitrate, because the first may be an
        // information frame. Any later frame that differs marks the bitrate as varying.
        if (++audioFrames == 2) secondBitrate = mpeg->frameBitrate();
        if (audioFrames > 2 && mpeg->frameBitrate() != secondBitrate) bitrateVaries = true;
    }
    return &block;
}

AudioDecoder::AudioDecoder() : state_(std::make_unique<State>())
{
}
AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const std::filesystem::path& path)
{
    // Resetting first drops the facts, failure and handles of any earlier file, even if this open
    // fails.
    state_ = std::make_unique<State>();
    errno = 0;
    UniqueFile file = OpenForReading(path);
    if (!file) {
        std::error_code error;
        // errno was cleared before the open, so a stale value is never reported. A directory gives
        // EISDIR, and an open that set no errno falls back to ENOENT.
        const int code = std::filesystem::is_directory(path, error) ? EISDIR : errno != 0 ? errno : ENOENT;
        return state_->fail(DecodeFailure::cannotOpen, std::strerror(code));
    }
    std::FILE* raw = file.get();
    const ProbeWindow window =
        ReadProbeWindow([raw](int64_t offset, std::span<unsigned char> out) { return ReadAt(raw, offset, out); });
    return state_->start(window, std::move(file), &path);
}

bool AudioDecoder::open(UniqueFile stream, std::string name)
{
    state_ = std::make_unique<State>();
    if (!stream) return state_->fail(DecodeFailure::cannotOpen, name + ": no stream");
    // A stream is read once: what the probe reads is kept and given again.
    std::vector<unsigned char> head;
    std::FILE* raw = stream.get();
    bool readError = false;
    // Every byte read from the stream is kept in head, which grows in steps of at least 4096
    // bytes. Reads at any offset are then served from head, since the stream cannot seek back.
    auto read = [&](int64_t offset, std::span<unsigned char> out) -> size_t {
        const auto end = size_t(offset) + out.size();
        while (head.size() < end) {
            const size_t before = head.size();
            head.resize(std::max(end, before + 4096));
            const size_t got = std::fread(head.data() + before, 1, head.size() - before, raw);
            head.resize(before + got);
            // A zero-byte fread ends the filling: at end of stream the read simply comes up short,
            // and a stream error is remembered.
            if (got == 0) {
                readError = std::ferror(raw) != 0;
                break;
            }
        }
        // An offset at or past the bytes available yields 0, which ReadProbeWindow treats as no
        // tag and as an empty window.
        if (size_t(offset) >= head.size()) return 0;
        const size_t count = std::min(out.size(), head.size() - size_t(offset));
        std::memcpy(out.data(), head.data() + offset, count);
        return count;
    };
    const ProbeWindow window = ReadProbeWindow(read);
    if (readError) return state_->fail(DecodeFailure::readFailed, std::strerror(errno));
    // The kept bytes are put in front of the rest of the stream, so the backend reads the stream
    // again from its first byte.
    UniqueFile replay = ReplayStream(std::move(head), std::move(stream));
    if (!replay) return state_->fail(DecodeFailure::outOfMemory, "");
    return state_->start(window, std::move(replay), nullptr);
}

const AudioFacts& AudioDecoder::facts() const
{
    return state_->facts;
}

const DecodedBlock* AudioDecoder::next()
{
    State& s = *state_;
    // Once any failure is set, no further blocks are produced from either backend.
    if (s.failure != DecodeFailure::none) return nullptr;
    if (s.backend == Backend::mpeg) return s.nextMpeg();
    if (s.backend == Backend::ffmpeg && s.ffmpeg)
        return s.ffmpegBackend->next(*s.ffmpeg, s.ffmpegDamage, s.failure, s.detail);
    return nullptr;
}

DecodeFailure AudioDecoder::failure() const
{
    return state_->failure;
}

const std::string& AudioDecoder::failureDetail() const
{
    return state_->detail;
}

std::string AudioDecoder::message() const
{
    return DescribeFailure(state_->failure, state_->detail, frameCount());
}

const FrameDamage& AudioDecoder::damage() const
{
    // The MPEG source's damage is used when it exists; otherwise the record the FFmpeg backend
    // fills during next().
    return state_->mpeg ? state_->mpeg->damage() : state_->ffmpegDamage;
}

int64_t AudioDecoder::frameCount() const
{
    if (state_->mpeg) return state_->mpeg->frameCount();
    if (state_->ffmpeg) return state_->ffmpegBackend->packetCount(*state_->ffmpeg);
    return 0;
}

}  // namespace quelvane
