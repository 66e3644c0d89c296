// The verdicts on the fixtures of every class: genuine files, band-limited
// genuine ones that must not be accused, lossy sources in lossless
// containers, upsampled and padded files, a spliced one, lossy files whose
// bitrate lies, and full-band transcodes that leave no trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/audio_analysis.h"
#include "raw_fixture.h"

namespace quelvane {
namespace {

// Facts for a FLAC stream. A bit depth above zero also makes AnalyseFixture read the fixture's
// .s32 integers and shift them right to that depth.
AudioFacts Lossless(unsigned rate, unsigned channels, unsigned bits)
{
    AudioFacts facts;
    facts.format = "FLAC";
    facts.codec = "flac";
    facts.lossless = true;
    facts.sampleRate = rate;
    facts.channels = channels;
    facts.bitsPerSample = bits;
    return facts;
}

// Facts for a LAME VBR file whose tag may name a lowpass. The cases pass 19,500 Hz to give the
// measured bandwidth something to fall short of, and 0 for no tag lowpass, which is expected to
// leave no evidence.
AudioFacts Mp3Vbr(int tagLowpassHz)
{
    AudioFacts facts;
    facts.format = "MPEG audio";
    facts.codec = "mp3";
    facts.sampleRate = 44100;
    facts.channels = 2;
    facts.bitrate = 250'000;  // an average: no table entry applies
    facts.vbr = true;
    facts.encoder = "LAME3.100";
    facts.vbrMethod = "VBR";
    facts.tagLowpassHz = tagLowpassHz;
    return facts;
}

// Facts for a LAME CBR file at its nominal rate, where 320 becomes 320,000 bits per second; the
// cases compare this rate with the measured bandwidth.
AudioFacts Mp3(unsigned bitrateKbps)
{
    AudioFacts facts;
    facts.format = "MPEG audio";
    facts.codec = "mp3";
    facts.sampleRate = 44100;
    facts.channels = 2;
    facts.bitrate = bitrateKbps * 1000;
    facts.encoder = "LAME3.100";
    facts.vbrMethod = "CBR";
    return facts;
}

// One fixture, the facts it is analysed with, and what the analysis must find. A lowestHz and
// highestHz of 0 skip the bandwidth check.
struct Case {
    const char* fixture;
    AudioFacts facts;
    Verdict verdict;
    std::vector<FindingKind> findings;  // every kind expected, and no other but nearMono
    double lowestHz;                    // the estimate's range
    double highestHz;
};

// Gives one readable summary of a result, with -1 where a bandwidth or used-bit count is absent,
// then one line per bandwidth segment and per finding. The test attaches it to every failure
// through SCOPED_TRACE.
std::string Describe(const AnalysisResult& r)
{
    std::ostringstream out;
    out << "verdict " << VerdictWord(r.verdict) << ", bandwidth " << (r.bandwidthHz ? *r.bandwidthHz : -1.0)
        << " Hz, depth " << r.edge.depthDb << " dB, sharpness " << r.edge.sharpnessDbPerKHz << " dB/kHz, wall "
        << r.edge.wall << ", steadiness " << r.edge.steadiness << ", spread " << r.edge.spreadHz << " Hz, sounding "
        << r.soundingSeconds << " s, used bits " << (r.usedBits ? static_cast<int>(*r.usedBits) : -1) << "\n";
    for (const BandwidthSegment& s : r.bandwidthTrack)
        out << "  " << s.startSeconds << "-" << s.endSeconds << " s: " << (s.bandwidthHz ? *s.bandwidthHz : -1.0)
            << (s.wall ? " wall" : "") << "\n";
    for (const Finding& f : r.findings) out << "  finding " << FindingKindWord(f.kind) << ": " << f.detail << "\n";
    return out.str();
}

class Verdicts : public testing::TestWithParam<Case> {};

TEST_P(Verdicts, FixtureGetsItsVerdict)
{
    const Case& c = GetParam();
    AnalysisResult result;
    // The fixture's path is built from QUELVANE_FIXTURE_DIR. If the samples are missing, this case
    // stops with that message instead of failing each later check.
    ASSERT_TRUE(test::AnalyseFixture(std::string(QUELVANE_FIXTURE_DIR) + "/analysis/" + c.fixture, c.facts, result))
        << "missing samples of " << c.fixture;
    SCOPED_TRACE(Describe(result));
    // Comparing the verdict words makes a mismatch print names instead of enum numbers.
    EXPECT_EQ(VerdictWord(result.verdict), VerdictWord(c.verdict));
    std::vector<FindingKind> kinds;
    for (const Finding& f : result.findings)
        if (f.kind != FindingKind::nearMono) kinds.push_back(f.kind);
    std::vector<FindingKind> expected = c.findings;
    // Sorting both lists makes the order of findings irrelevant, while a kind found twice still
    // fails against one expected.
    std::sort(kinds.begin(), kinds.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kinds, expected);
    // Only cases with a nonzero upper bound check the estimate, and those first require that a
    // bandwidth was estimated at all.
    if (c.highestHz > 0) {
        ASSERT_TRUE(result.bandwidthHz.has_value());
        EXPECT_GE(*result.bandwidthHz, c.lowestHz);
        EXPECT_LE(*result.bandwidthHz, c.highestHz);
    }
}

using K = FindingKind;
// The same MP3 appears three times with different facts: CBR 320 kbps, VBR with a 19.5 kHz tag
// lowpass, and VBR without one. Only the stated facts decide between suspect and noEvidence.
const Case cases[] = {
    // Genuine, full band.
    {"genuine_music44_16.wav", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 21'000, 22'050},
    {"genuine_pink48_16.flac", Lossless(48000, 2, 16), Verdict::noEvidence, {}, 23'000, 24'000},
    {"genuine_music96_24.flac", Lossless(96000, 2, 24), Verdict::noEvidence, {}, 46'000, 48'000},
    {"genuine_noise192_24.flac", Lossless(192000, 2, 24), Verdict::noEvidence, {}, 94'000, 96'000},
    {"genuine_mono44_16.flac", Lossless(44100, 1, 16), Verdict::noEvidence, {}, 21'000, 22'050},
    // Band-limited genuine material: never accused.
    {"genuine_phone8.flac", Lossless(8000, 1, 16), Verdict::noEvidence, {}, 3'000, 4'000},
    {"genuine_phone44.flac", Lossless(44100, 1, 16), Verdict::noEvidence, {}, 0, 0},
    {"genuine_soft44.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 0, 0},
    {"genuine_tape44.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 0, 0},
    {"genuine_soft44_24.flac", Lossless(44100, 2, 24), Verdict::noEvidence, {}, 0, 0},
    {"genuine_converter44.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 19'700, 22'050},
    {"mono_as_stereo44.flac", Lossless(44100, 2, 16), Verdict::monoAsStereo, {K::monoAsStereo}, 21'000, 22'050},
    // Lossy sources in lossless files.
    {"lossy_mp3_128.flac", Lossless(44100, 2, 16), Verdict::lossySourced, {K::lossySourced}, 16'000, 17'100},
    {"lossy_mp3_v2.flac", Lossless(44100, 2, 16), Verdict::lossySourced, {K::lossySourced}, 18'500, 19'300},
    {"lossy_mp3_96.flac", Lossless(44100, 2, 16), Verdict::lossySourced, {K::lossySourced}, 14'800, 15'600},
    {"lossy_mp3_96_at32k.flac", Lossless(44100, 2, 16), Verdict::upsampled, {K::upsampled}, 0, 0},
    {"lossy_aac_128.flac", Lossless(44100, 2, 16), Verdict::lossySourced, {K::lossySourced}, 0, 0},
    {"lossy_vorbis_q2.flac", Lossless(44100, 2, 16), Verdict::lossySourced, {K::lossySourced}, 0, 0},
    {"lossy_opus_64.flac", Lossless(48000, 2, 16), Verdict::lossySourced, {K::lossySourced}, 0, 0},
    // Full-band lossy sources: no evidence, and no false low bandwidth.
    {"fullband_mp3_v0.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 19'500, 22'050},
    {"fullband_mp3_320.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 19'500, 22'050},
    {"fullband_aac_256.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 19'500, 22'050},
    {"fullband_vorbis_q6.flac", Lossless(44100, 2, 16), Verdict::noEvidence, {}, 19'500, 22'050},
    // Upsampled, padded, spliced.
    {"upsampled_sox96.flac", Lossless(96000, 2, 24), Verdict::upsampled, {K::upsampled}, 20'000, 22'600},
    {"upsampled48_sox96.flac", Lossless(96000, 2, 16), Verdict::upsampled, {K::upsampled}, 22'000, 24'200},
    {"upsampled_ffmpeg192.flac", Lossless(192000, 2, 24), Verdict::upsampled, {K::upsampled}, 20'000, 25'500},
    {"upsampled_images88.flac", Lossless(88200, 2, 16), Verdict::upsampled, {K::upsampled}, 0, 0},
    {"padded_zero44.flac", Lossless(44100, 2, 24), Verdict::padded, {K::padded}, 21'000, 22'050},
    {"padded_0x80_44.wav", Lossless(44100, 2, 24), Verdict::padded, {K::padded}, 21'000, 22'050},
    {"partly_lossy44.flac", Lossless(44100, 2, 16), Verdict::partlyLossy, {K::partlyLossy}, 21'000, 22'050},
    // Lossy files against their bitrate.
    {"reencoded_320_from_128.mp3", Mp3(320), Verdict::suspect, {K::suspect}, 16'000, 17'100},
    {"reencoded_320_from_128.mp3", Mp3Vbr(19'500), Verdict::suspect, {K::suspect}, 16'000, 17'100},  // by the tag's
                                                                                                     // lowpass
    {"reencoded_320_from_128.mp3", Mp3Vbr(0), Verdict::noEvidence, {}, 16'000, 17'100},  // nothing to compare with
    {"honest_320.mp3", Mp3(320), Verdict::noEvidence, {}, 19'500, 20'700},
    {"honest_128.mp3", Mp3(128), Verdict::noEvidence, {}, 16'000, 17'100},
    // Too little to judge.
    {"short_music44.flac", Lossless(44100, 2, 16), Verdict::tooShortToJudge, {}, 21'000, 22'050},
    {"silent44.flac", Lossless(44100, 1, 16), Verdict::silent, {}, 0, 0},
};

// Each test is named by its index and its fixture, with every non-alphanumeric character turned
// into an underscore, so case 0 becomes 0_genuine_music44_16_wav. The index keeps the three cases
// of reencoded_320_from_128.mp3 distinct.
INSTANTIATE_TEST_SUITE_P(Fixtures, Verdicts, testing::ValuesIn(cases), [](const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.fixture;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return std::to_string(info.index) + "_" + name;
});

// Uses EXPECT_TRUE because an ASSERT cannot leave a function that returns a value. A fixture whose
// samples are missing then yields a default AnalysisResult, and the caller's checks fail on it.
AnalysisResult Analyse(const char* fixture, const AudioFacts& facts, size_t blockLength = 4096)
{
    AnalysisResult result;
    EXPECT_TRUE(
        test::AnalyseFixture(std::string(QUELVANE_FIXTURE_DIR) + "/analysis/" + fixture, facts, result, blockLength));
    return result;
}

// Checks findings beyond their kinds: the time span of a splice, wording that names a claimed and
// a measured bitrate or a codec, the source rate of upsampled files, and the used bits.
TEST(Findings, SayWhereAndFromWhat)
{
    const AnalysisResult spliced = Analyse("partly_lossy44.flac", Lossless(44100, 2, 16));
    ASSERT_EQ(spliced.findings.size(), 1u);
    ASSERT_EQ(spliced.findings[0].spans.size(), 1u);  // the MP3 intro, 0 to 5 s, in whole stretches
    EXPECT_EQ(spliced.findings[0].spans[0].startSeconds, 0.0);
    // The end of the span may fall anywhere between 3.9 and 5.1 seconds around the five-second
    // splice.
    EXPECT_GE(spliced.findings[0].spans[0].endSeconds, 3.9);
    EXPECT_LE(spliced.findings[0].spans[0].endSeconds, 5.1);

    const AnalysisResult reencoded = Analyse("reencoded_320_from_128.mp3", Mp3(320));
    ASSERT_FALSE(reencoded.findings.empty());
    EXPECT_NE(reencoded.findings[0].detail.find("320 kbps but content ends at 16."), std::string::npos)
        << reencoded.findings[0].detail;
    EXPECT_NE(reencoded.findings[0].detail.find("about 128 kbps"), std::string::npos) << reencoded.findings[0].detail;

    const AnalysisResult fromMp3 = Analyse("lossy_mp3_128.flac", Lossless(44100, 2, 16));
    ASSERT_FALSE(fromMp3.findings.empty());
    EXPECT_NE(fromMp3.findings[0].detail.find("MP3 128 kbps"), std::string::npos) << fromMp3.findings[0].detail;
    const AnalysisResult fromOpus = Analyse("lossy_opus_64.flac", Lossless(48000, 2, 16));
    ASSERT_FALSE(fromOpus.findings.empty());
    EXPECT_NE(fromOpus.findings[0].detail.find("Opus"), std::string::npos) << fromOpus.findings[0].detail;

    // Each upsampled fixture must report the rate it was made from: 44,100 Hz for the 96, 88.2 and
    // 192 kHz files, and 48,000 Hz for the one made from 48 kHz.
    EXPECT_EQ(Analyse("upsampled_sox96.flac", Lossless(96000, 2, 24)).originalSampleRate, 44100u);
    EXPECT_EQ(Analyse("upsampled_images88.flac", Lossless(88200, 2, 16)).originalSampleRate, 44100u);
    EXPECT_EQ(Analyse("upsampled_ffmpeg192.flac", Lossless(192000, 2, 24)).originalSampleRate, 44100u);
    EXPECT_EQ(Analyse("upsampled48_sox96.flac", Lossless(96000, 2, 16)).originalSampleRate, 48000u);
    // A 24-bit file padded from 16 bits reads 16 used bits, while genuine 24-bit material uses all
    // 24.
    EXPECT_EQ(Analyse("padded_0x80_44.wav", Lossless(44100, 2, 24)).usedBits, 16u);
    EXPECT_EQ(Analyse("genuine_music96_24.flac", Lossless(96000, 2, 24)).usedBits, 24u);
}

// An odd block length of 333 makes transform windows start and end inside blocks. The bandwidth,
// the verdict and the number of segments must still match those from blocks of 4096.
TEST(Findings, DoNotDependOnTheDecodersBlockLength)
{
    for (const char* fixture : {"lossy_mp3_128.flac", "partly_lossy44.flac"}) {
        const AnalysisResult large = Analyse(fixture, Lossless(44100, 2, 16), 4096);
        const AnalysisResult odd = Analyse(fixture, Lossless(44100, 2, 16), 333);
        EXPECT_EQ(large.bandwidthHz, odd.bandwidthHz) << fixture;
        EXPECT_EQ(large.verdict, odd.verdict) << fixture;
        EXPECT_EQ(large.bandwidthTrack.size(), odd.bandwidthTrack.size()) << fixture;
    }
}

}  // namespace
}  // namespace quelvane
