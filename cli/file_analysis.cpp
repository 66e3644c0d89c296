#include "file_analysis.h"

#include <cerrno>
#include <cstdio>

namespace quelvane::cli {

std::string OpenFailure(const std::filesystem::path& path)
{
    // The library only says that it could not open the file; the system's
    // own reason is more use to the user.
    std::string reason = "cannot open";
    errno = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
    } else if (errno != 0) {
        reason += ": " + SystemReason(std::error_code(errno, std::generic_category()));
    }
    return reason;
}

std::string DecodingStopped(int32_t framesDecoded)
{
    const std::string stopped = "decoding stopped at frame " + std::to_string(framesDecoded + 1);
    if (framesDecoded == 0) return stopped + ": no frame was decoded";
    if (framesDecoded == 1) return stopped + ": the figures cover frame 1 only";
    return stopped + ": the figures cover frames 1 to " + std::to_string(framesDecoded) + " only";
}

FileAnalysis AnalyseFile(const InputFile& input)
{
    FileAnalysis analysis;
    analysis.name = input.path.native();
    if (!input.problem.empty()) {
        analysis.error = input.problem;
        return analysis;
    }
    if (!input.wide) {
        analysis.error = notUtf8Name;
        return analysis;
    }

    EstimateCollector collector;
    const CutoffOutcome outcome = RunCutoff(*input.wide, [&](const FrameCutoff& frame) { collector.add(frame); });
    analysis.result = outcome.result();
    if (!outcome.opened) {
        analysis.error = OpenFailure(input.path);
        return analysis;
    }
    analysis.analysed = true;
    analysis.complete = !outcome.failed;
    analysis.report = outcome.report;
    analysis.estimate = collector.finish();
    if (outcome.failed) {
        analysis.error = DecodingStopped(outcome.report[0]);
    } else if (outcome.report[0] == 0) {
        analysis.error = "no MPEG audio frame in the file";
    }
    return analysis;
}

}  // namespace quelvane::cli
