#include "file_analysis.h"

#include "audio_input.h"
#include "frames/frame_source.h"

namespace quelvane::cli {

std::string DecodingStopped(int32_t framesDecoded)
{
    const std::string stopped = "decoding stopped at frame " + std::to_string(framesDecoded + 1);
    if (framesDecoded == 0) return stopped + ": no frame was decoded";
    if (framesDecoded == 1) return stopped + ": the figures cover frame 1 only";
    return stopped + ": the figures cover frames 1 to " + std::to_string(framesDecoded) + " only";
}

std::string Grouped(int64_t number)
{
    std::string digits = std::to_string(number < 0 ? -number : number);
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
    if (!damage.first.empty()) {
        const DamageEvent& first = damage.first.front();
        text += "; first at byte " + Grouped(first.byteOffset) + " after " + Counted(first.frame, "frame", "frames");
    }
    return text;
}

FileAnalysis AnalyseFile(const InputFile& input)
{
    FileAnalysis analysis;
    analysis.name = input.path.native();
    if (!input.problem.empty()) {
        analysis.error = input.problem;
        return analysis;
    }
    FrameSource source;
    if (!OpenAudioInput(input, source)) {
        analysis.error = OpenFailure(input);
        return analysis;
    }
    EstimateCollector collector;
    const CutoffOutcome outcome = RunCutoff(source, [&](const FrameCutoff& frame) { collector.add(frame); });
    analysis.result = outcome.result();
    analysis.analysed = true;
    // No frame is no file read whole, whatever the library's result says.
    analysis.complete = !outcome.failed && outcome.report[0] != 0;
    analysis.report = outcome.report;
    analysis.estimate = collector.finish();
    analysis.damage = source.damage();
    if (outcome.failed) {
        analysis.error = DecodingStopped(outcome.report[0]);
    } else if (outcome.report[0] == 0) {
        analysis.error = "no MPEG audio frame in the file";
    }
    return analysis;
}

}  // namespace quelvane::cli
