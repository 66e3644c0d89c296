/*
 * Turns one input into a FileAnalysis record by decoding it once. Every block goes to the analysis
 * engine, and MPEG blocks also go to the exact cut-off accumulator. AnalyseFile opens the decoder
 * and asks the optional observer maker for a spectrum watch once the decoder's facts are known. It
 * then drains decoder.next() and only afterwards reads damage, frame count and failure. Grouped,
 * Counted and DescribeDamage put numbers and damage into words, and ExpectedSeconds estimates a
 * length before any decoding.
 */
#include "file_analysis.h"

#include "decoding/audio_decoder.h"
#include "platform/native_file.h"

namespace quelvane::cli {

std::string Grouped(int64_t number)
{
    std::string digits = std::to_string(number < 0 ? -number : number);
    // Commas go in from the right, three digits apart, so earlier positions never shift. "1151"
    // gets one at index 1, giving "1,151". For "123456" the index goes 3 then 0, and the loop
    // stops before 0, so there is no leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
    return (number < 0 ? "-" : "") + digits;
}

std::string Counted(int64_t count, const char* one, const char* many)
{
    return Grouped(count) + " " + (count == 1 ? one : many);
}

std::string DescribeDamage(const FrameDamage& damage)
{
    std::string text;
    // Joins the parts with ", " so that the first part added gets no separator.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (damage.lostSyncs != 0) {
        add(Counted(damage.lostSyncs, "lost sync", "lost syncs") + " (" +
            Counted(damage.lostSyncBytes, "byte", "bytes") + ")");
    }
    if (damage.badCrcs != 0) add(Counted(damage.badCrcs, "bad CRC", "bad CRCs"));
    if (damage.badFrames != 0) add(Counted(damage.badFrames, "damaged frame", "damaged frames"));
    if (damage.trailingBytes != 0) {
        add(Counted(damage.trailingBytes, "byte", "bytes") + " after the last frame");
    }
    // Only the earliest recorded event is described, and it is appended with a semicolon rather
    // than through add.
    if (!damage.first.empty()) {
        const DamageEvent& first = damage.first.front();
        text += "; first at byte " + Grouped(first.byteOffset) + " after " + Counted(first.frame, "frame", "frames");
    }
    return text;
}

std::optional<double> ExpectedSeconds(const InputFile& input, const AudioFacts& facts)
{
    // A declared positive duration wins. Otherwise the size in bits is divided by the bitrate, so
    // 4,000,000 bytes at a bitrate of 128,000 give 250 seconds.
    if (facts.durationSeconds && *facts.durationSeconds > 0) return facts.durationSeconds;
    if (facts.bitrate && *facts.bitrate > 0 && input.size > 0) return double(input.size) * 8.0 / double(*facts.bitrate);
    return std::nullopt;
}

FileAnalysis AnalyseFile(const InputFile& input, const ObserverMaker& makeObserver, ExactCutoffs exactCutoffs)
{
    FileAnalysis file;
    file.name = input.path.native();
    // A problem found while collecting inputs skips decoding entirely, and analysed stays false.
    if (!input.problem.empty()) {
        file.error = input.problem;
        return file;
    }
    AudioDecoder decoder;
    const bool opened =
        input.standardInput ? decoder.open(OpenStandardInput(), standardInputName) : decoder.open(input.path);
    if (!opened) {
        file.failure = decoder.failure();
        file.error = decoder.message();
        return file;
    }
    file.analysed = true;
    // Without a maker the watch is default-constructed, so the engine gets an empty observer.
    SpectrumWatch watch = makeObserver ? makeObserver(decoder.facts()) : SpectrumWatch{};
    AudioAnalysis engine(decoder.facts(), std::move(watch.observer), watch.spacing);
    CutoffAccumulator cutoffs;
    bool mpeg = false;
    int32_t silentFrames = 0;
    while (const DecodedBlock* block = decoder.next()) {
        // A block counts as MPEG only when it carries an exact first channel and counting was
        // asked for. A frame is silent when its mean level is exactly 0.
        if (!block->exactFirstChannel.empty() && exactCutoffs == ExactCutoffs::counted) {
            mpeg = true;
            if (cutoffs.add(block->exactFirstChannel, block->sampleRate).meanLevel == 0.0) ++silentFrames;
        }
        engine.add(*block);
    }
    // Some facts are known only at the end: the duration nothing declared,
    // the average bitrate of frames that vary without saying so.
    file.analysis = engine.finish(decoder.facts());
    file.damage = decoder.damage();
    file.frames = decoder.frameCount();
    file.failure = decoder.failure();
    const bool failed = file.failure != DecodeFailure::none;
    if (mpeg) {
        // The report's result is 1 when decoding failed and 0 otherwise.
        file.exact = ExactReport{failed ? 1 : 0, cutoffs.report(), silentFrames};
    }
    // Complete needs both no failure and at least one frame, and a readable file with no frames
    // gets its own error.
    file.complete = !failed && file.frames != 0;
    if (failed) {
        file.error = decoder.message();
    } else if (file.frames == 0) {
        file.error = "no audio in the file";
    }
    return file;
}

}  // namespace quelvane::cli
