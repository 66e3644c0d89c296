#include "decoding/audio_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <csignal>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include "decoding/mpeg_headers.h"
#include "entry/cutoff_call.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::Fixture;

std::filesystem::path Format(const std::string& name)
{
    return Fixture("formats/" + name);
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a whole decoding pass saw.
struct Decoded {
    size_t samples = 0;  // per channel, outside tags
    size_t blocks = 0;
    size_t blocksInTags = 0;
    size_t largestBlock = 0;
    bool integersEverywhere = true;
    unsigned channelsSeen = 0;
    double sineLevel = 0;  // amplitude of the first channel at 1 kHz
};

Decoded DecodeAll(AudioDecoder& decoder)
{
    Decoded result;
    std::complex<double> sum;
    size_t n = 0;
    while (const DecodedBlock* block = decoder.next()) {
        if (block->insideTag) {
            ++result.blocksInTags;
            continue;
        }
        ++result.blocks;
        result.samples += block->length;
        result.largestBlock = std::max(result.largestBlock, block->length);
        result.channelsSeen = std::max<unsigned>(result.channelsSeen, unsigned(block->channels.size()));
        if (block->integerChannels.size() != block->channels.size()) result.integersEverywhere = false;
        const double step = 2 * std::numbers::pi * 1000.0 / block->sampleRate;
        for (float x : block->channels[0]) sum += double(x) * std::polar(1.0, -step * double(n++));
    }
    if (n != 0) result.sineLevel = 2 * std::abs(sum) / double(n);
    return result;
}

struct FormatCase {
    const char* file;
    const char* format;
    const char* codec;
    bool lossless;
    unsigned rate;
    unsigned bits;
};

class DecodesEveryFormat : public ::testing::TestWithParam<FormatCase> {};

// One signal, three seconds of a 1 kHz sine at half scale in two channels,
// comes out of every backend with its facts, its length and its level.
TEST_P(DecodesEveryFormat, TheSameSineWithItsFacts)
{
    const FormatCase& c = GetParam();
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(Format(c.file))) << decoder.message();
    const AudioFacts& facts = decoder.facts();
    EXPECT_EQ(facts.format, c.format);
    EXPECT_EQ(facts.codec, c.codec);
    EXPECT_EQ(facts.lossless, c.lossless);
    EXPECT_EQ(facts.sampleRate, c.rate);
    EXPECT_EQ(facts.channels, 2u);
    EXPECT_EQ(facts.bitsPerSample, c.bits);
    if (!c.lossless) {
        EXPECT_GT(facts.bitrate.value_or(0), 32'000);
    }

    const Decoded decoded = DecodeAll(decoder);
    EXPECT_EQ(decoder.failure(), DecodeFailure::none) << decoder.message();
    EXPECT_FALSE(decoder.damage().any());
    EXPECT_EQ(decoded.channelsSeen, 2u);
    const double seconds = double(decoded.samples) / c.rate;
    EXPECT_NEAR(seconds, 3.0, 0.1);
    ASSERT_TRUE(decoder.facts().durationSeconds.has_value());
    EXPECT_NEAR(*decoder.facts().durationSeconds, 3.0, 0.1);
    EXPECT_NEAR(decoded.sineLevel, 0.5, 0.03);
    EXPECT_EQ(decoded.integersEverywhere, c.bits != 0);
    EXPECT_LE(decoded.largestBlock, 8192u);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodesEveryFormat,
                         ::testing::Values(FormatCase{"sine16.wav", "WAV", "pcm_s16le", true, 44100, 16},
                                           FormatCase{"sine24.wav", "WAV", "pcm_s24le", true, 44100, 24},
                                           FormatCase{"sine16.aiff", "AIFF", "pcm_s16be", true, 44100, 16},
                                           FormatCase{"sine16.flac", "FLAC", "flac", true, 44100, 16},
                                           FormatCase{"sine24.flac", "FLAC", "flac", true, 44100, 24},
                                           FormatCase{"sine_alac.m4a", "MP4", "alac", true, 44100, 16},
                                           FormatCase{"sine.wv", "WavPack", "wavpack", true, 44100, 16},
                                           FormatCase{"sine.mp3", "MPEG audio", "mp3", false, 44100, 0},
                                           FormatCase{"sine.mp2", "MPEG audio", "mp2", false, 44100, 0},
                                           FormatCase{"sine_aac.m4a", "MP4", "aac", false, 44100, 0},
                                           FormatCase{"sine.ogg", "Ogg", "vorbis", false, 44100, 0},
                                           FormatCase{"sine.opus", "Ogg", "opus", false, 48000, 0},
                                           FormatCase{"sine.wma", "ASF", "wmav2", false, 44100, 0}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

// The integers of a 16-bit file are the samples as stored, and the floats
// the same values at full scale 1.0.
TEST(AudioDecoder, IntegerSamplesAreRightAlignedInTheirBits)
{
    for (const char* file : {"sine16.wav", "sine24.flac"}) {
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(Format(file)));
        const unsigned bits = decoder.facts().bitsPerSample;
        const DecodedBlock* block = decoder.next();
        ASSERT_NE(block, nullptr);
        int32_t largest = 0;
        for (size_t i = 0; i < block->length; ++i) {
            largest = std::max(largest, std::abs(block->integerChannels[0][i]));
            ASSERT_FLOAT_EQ(block->channels[0][i], float(block->integerChannels[0][i]) / float(1 << (bits - 1)))
                << file;
        }
        // Half scale, in the bits the file declares.
        EXPECT_NEAR(double(largest) / double(1 << (bits - 1)), 0.5, 0.01) << file;
    }
}

struct MpegFactsCase {
    const char* file;
    const char* encoder;  // what it starts with
    const char* vbrMethod;
    bool vbrDeclared;  // known at open
    bool vbr;          // known at the end
    int64_t lowestBitrate;
    int64_t highestBitrate;
    bool lowpassInTag;
};

// Bitrate, VBR and encoder from the information frame and the LAME tag, or,
// without them, from the frame headers as they come.
TEST(AudioDecoder, MpegFactsFromTheirHeaders)
{
    const MpegFactsCase cases[] = {
        {"sine.mp3", "LAME", "CBR", false, false, 192'000, 192'000, true},
        {"vbr.mp3", "LAME", "VBR", true, true, 64'000, 256'000, true},
        {"vbr_no_header.mp3", "", "", false, true, 64'000, 256'000, false},
        {"sine.mp2", "", "", false, false, 192'000, 192'000, false},
    };
    for (const MpegFactsCase& c : cases) {
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(Format(c.file))) << c.file;
        EXPECT_EQ(decoder.facts().encoder.rfind(c.encoder, 0), 0u) << c.file << ": " << decoder.facts().encoder;
        EXPECT_EQ(decoder.facts().vbrMethod, c.vbrMethod) << c.file;
        EXPECT_EQ(decoder.facts().vbr, c.vbrDeclared) << c.file;
        EXPECT_EQ(decoder.facts().tagLowpassHz.has_value(), c.lowpassInTag) << c.file;
        if (c.lowpassInTag) {
            EXPECT_GE(*decoder.facts().tagLowpassHz, 15'000) << c.file;
            EXPECT_LE(*decoder.facts().tagLowpassHz, 22'050) << c.file;
        }
        DecodeAll(decoder);
        const AudioFacts& facts = decoder.facts();
        EXPECT_EQ(facts.vbr, c.vbr) << c.file;
        EXPECT_GE(facts.bitrate.value_or(0), c.lowestBitrate) << c.file;
        EXPECT_LE(facts.bitrate.value_or(0), c.highestBitrate) << c.file;
        EXPECT_NEAR(facts.durationSeconds.value_or(0), 3.0, 0.1) << c.file;
    }
}

// The MPEG backend hands over libmad's fixed-point first channel as well,
// and the floats are the same samples.
TEST(AudioDecoder, MpegBlocksCarryTheExactFirstChannel)
{
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(Format("sine.mp3")));
    const DecodedBlock* block = decoder.next();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->exactFirstChannel.size(), block->length);
    for (size_t i = 0; i < block->length; ++i)
        ASSERT_EQ(block->channels[0][i], float(block->exactFirstChannel[i]) / float(1 << 28));
}

struct RefusedCase {
    const char* file;
    DecodeFailure failure;
    const char* message;
};

class RefusesWhatItCannotDecode : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusesWhatItCannotDecode, WithTheReasonNamed)
{
    const RefusedCase& c = GetParam();
    AudioDecoder decoder;
    EXPECT_FALSE(decoder.open(Fixture(c.file)));
    EXPECT_EQ(decoder.failure(), c.failure);
    EXPECT_EQ(decoder.message(), c.message);
    EXPECT_EQ(decoder.next(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusesWhatItCannotDecode,
    ::testing::Values(RefusedCase{"no-such-file.mp3", DecodeFailure::cannotOpen,
                                  "cannot open: No such file or directory"},
                      RefusedCase{"formats", DecodeFailure::cannotOpen, "cannot open: Is a directory"},
                      RefusedCase{"text.txt", DecodeFailure::notAudio, "not an audio file FFmpeg or libmad can read"},
                      RefusedCase{"empty.mp3", DecodeFailure::notAudio, "not an audio file FFmpeg or libmad can read"},
                      RefusedCase{"formats/unknown_codec.wav", DecodeFailure::noDecoder, "WAV: no decoder available"},
                      RefusedCase{"formats/no_audio.avi", DecodeFailure::noAudioStream,
                                  "AVI (Audio Video Interleaved): no audio stream"}),
    [](const auto& info) {
        std::string name = info.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(AudioDecoder, DescribesEveryFailure)
{
    EXPECT_EQ(DescribeFailure(DecodeFailure::noDecoder, "Monkey's Audio", 0), "Monkey's Audio: no decoder available");
    EXPECT_EQ(DescribeFailure(DecodeFailure::damaged, "", 1), "decoding stopped after 1 frame");
    EXPECT_EQ(DescribeFailure(DecodeFailure::damaged, "", 12), "decoding stopped after 12 frames");
    EXPECT_EQ(DescribeFailure(DecodeFailure::none, "", 0), "");
}

// The frames that a 1 MiB binary tag seems to hold reach the exact report
// but are marked, so the analysis sees only the file's own audio.
TEST(AudioDecoder, ABinaryLeadingTagAddsNoAudio)
{
    AudioDecoder plain;
    AudioDecoder tagged;
    ASSERT_TRUE(plain.open(Fixture("noise44_lp16.mp3")));
    ASSERT_TRUE(tagged.open(Fixture("binary_id3v2.mp3")));
    EXPECT_EQ(tagged.facts().format, "MPEG audio");
    const Decoded a = DecodeAll(plain);
    const Decoded b = DecodeAll(tagged);
    EXPECT_GT(b.blocksInTags, 100u);
    // The information frame, silent, may be swallowed by the tag's last
    // false frame; no other.
    EXPECT_GE(b.blocks + 1, a.blocks);
    EXPECT_LE(b.blocks, a.blocks);
    EXPECT_FALSE(tagged.damage().any());
}

// A file's bytes through a pipe, as standard input gives them.
UniqueFile Pipe(const std::filesystem::path& path, std::thread& writer)
{
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    if (::pipe(fds) != 0) return nullptr;
    writer = std::thread([fd = fds[1], bytes = ReadBytes(path)] {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += size_t(wrote);
        }
        ::close(fd);
    });
    return UniqueFile(::fdopen(fds[0], "rb"));
}

// The exact report made from the decoder's blocks, every one of them (also
// those inside tags), is the export's report, value for value.
TEST(AudioDecoder, TheExactFirstChannelGivesTheExportsReport)
{
    for (const char* file : {"noise44_lp16.mp3", "binary_id3v2.mp3", "tagged_junk.mp3", "damaged_middle.mp3",
                             "truncated.mp3", "noise22_mpeg2.mp3", "noise44_l2.mp2"}) {
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(Fixture(file))) << file;
        CutoffCounters counters;
        SpectrumWorkspace work;
        FrameSpectrum spectrum;
        int32_t frames = 0;
        while (const DecodedBlock* block = decoder.next()) {
            ComputeFrameSpectrum(block->exactFirstChannel, work, spectrum);
            CountFrame(FrameCutoffHz(spectrum), counters);
            ++frames;
        }
        EXPECT_EQ(frames, decoder.frameCount()) << file;
        const CutoffOutcome exported = RunCutoff(testing::U16(Fixture(file)));
        EXPECT_EQ(MakeCutoffReport(frames, counters), exported.report) << file;
    }
}

// What the decoder skipped reaches its caller, and decoding goes on past it
// to the end of the file, as players do.
TEST(AudioDecoder, ReportsDamageAndDecodesTheRest)
{
    for (const char* file : {"damaged_middle.mp3", "truncated.mp3", "formats/damaged.flac"}) {
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(Fixture(file)));
        const Decoded decoded = DecodeAll(decoder);
        EXPECT_EQ(decoder.failure(), DecodeFailure::none) << file;
        EXPECT_TRUE(decoder.damage().any()) << file;
        EXPECT_FALSE(decoder.damage().first.empty()) << file;
        EXPECT_GT(decoded.samples, 44100u) << file;
    }
    AudioDecoder flac;
    ASSERT_TRUE(flac.open(Format("damaged.flac")));
    // Two frames of 4,096 samples at most are lost to 3,000 bytes of junk.
    EXPECT_GE(DecodeAll(flac).samples, 3 * 44100u - 3 * 4096);
}

// Whole files of samples, without their containers' headers and with them,
// hold no run of four frame headers; MPEG audio holds one at its first frame.
TEST(MpegFrameRun, IsFoundInMpegAudioAndNowhereElse)
{
    struct RunCase {
        std::filesystem::path file;
        std::optional<size_t> start;
    };
    const RunCase cases[] = {
        {Format("sine16.wav"), std::nullopt},
        {Format("sine24.wav"), std::nullopt},
        {Format("sine16.aiff"), std::nullopt},
        {Format("sine16.flac"), std::nullopt},
        {Format("sine24.flac"), std::nullopt},
        {Format("sine_alac.m4a"), std::nullopt},
        {Format("sine_aac.m4a"), std::nullopt},
        {Format("sine.ogg"), std::nullopt},
        {Format("sine.opus"), std::nullopt},
        {Format("sine.wma"), std::nullopt},
        {Fixture("text.txt"), std::nullopt},
        {Format("sine.mp3"), 0},
        {Format("sine.mp2"), 0},
        {Fixture("noise11_mpeg25.mp3"), 0},
    };
    for (const RunCase& c : cases) {
        const std::string bytes = ReadBytes(c.file);
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const auto found = FindMpegFrameRun(std::span(data, bytes.size()));
        EXPECT_EQ(found, c.start) << c.file << " at " << found.value_or(0);
    }
}

// Free format: no bitrate in the header, frames as long as the distance
// between two headers.
TEST(MpegFrameRun, FollowsFreeFormatFrames)
{
    std::vector<unsigned char> bytes;
    for (int frame = 0; frame < 6; ++frame) {
        const unsigned char header[] = {0xFF, 0xFB, 0x00, 0x44};  // MPEG-1 Layer III, free format, 44.1 kHz
        bytes.insert(bytes.end(), std::begin(header), std::end(header));
        bytes.resize(bytes.size() + 700, 0x55);
    }
    EXPECT_EQ(FindMpegFrameRun(bytes), 0u);
    bytes[704 * 2 + 1] = 0x00;  // the third header broken
    EXPECT_NE(FindMpegFrameRun(bytes), std::optional<size_t>(0));
}

// Standard input is a stream: what the format probe reads is given again to
// the decoder, for MPEG audio and for FFmpeg's formats alike.
TEST(AudioDecoder, StreamsDecodeLikeTheirFiles)
{
    for (const char* file : {"sine.mp3", "sine16.flac", "sine.ogg", "sine16.wav"}) {
        AudioDecoder fromFile;
        ASSERT_TRUE(fromFile.open(Format(file)));
        const Decoded expected = DecodeAll(fromFile);
        std::thread writer;
        AudioDecoder fromStream;
        const bool opened = fromStream.open(Pipe(Format(file), writer), "-");
        Decoded streamed;
        if (opened) streamed = DecodeAll(fromStream);
        writer.join();
        ASSERT_TRUE(opened) << file << ": " << fromStream.message();
        EXPECT_EQ(fromStream.facts().codec, fromFile.facts().codec) << file;
        EXPECT_EQ(streamed.samples, expected.samples) << file;
        EXPECT_EQ(streamed.sineLevel, expected.sineLevel) << file;
    }
}

TEST(AudioDecoder, OpensANameThatIsNotUtf8)
{
    const auto dir = std::filesystem::temp_directory_path() / ("quelvane-decoding-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* file : {"sine.mp3", "sine16.flac"}) {
        const auto latin1 =
            dir / std::filesystem::path(std::string("caf\xe9") + std::filesystem::path(file).extension().string());
        std::filesystem::copy_file(Format(file), latin1, std::filesystem::copy_options::overwrite_existing);
        AudioDecoder decoder;
        EXPECT_TRUE(decoder.open(latin1)) << file << ": " << decoder.message();
        EXPECT_NEAR(DecodeAll(decoder).sineLevel, 0.5, 0.03) << file;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelvane
