/*
 * Implements the frames command: one file is decoded and one line is written per MPEG frame, as a
 * table, CSV or JSON lines. RunFramesCommand reads the first block to decide whether the file
 * qualifies and writes the header. It then feeds every block's first channel to a
 * CutoffAccumulator and formats each returned FrameCutoff with FrameLine. Output goes through
 * WriteToStandardOutput. Damage is noted on stderr, and a decoder failure becomes exit status 1.
 */
#include "frames_command.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "decoding/audio_decoder.h"
#include "file_analysis.h"
#include "input_files.h"
#include "standard_output.h"

namespace quelvane::cli {

std::string FrameTime(double seconds)
{
    // Rounds to the nearest millisecond before splitting. 65.4321 s becomes 65432 ms, which is 1
    // minute, 65 % 60 = 5 seconds and 432 ms, giving "1:05.432". Minutes are never folded into
    // hours.
    const auto millis = static_cast<long long>(std::floor(seconds * 1000.0 + 0.5));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", millis / 60'000, millis / 1000 % 60, millis % 1000);
    return text;
}

std::string FramesHeader(OutputFormat format)
{
    switch (format) {
    case OutputFormat::table: return " frame        time   fft  cutoff_hz\n";
    case OutputFormat::csv: return "frame,time,fft_length,cutoff_hz,silent,sample_rate,samples\n";
    // JSON lines name their own fields, so they get no header.
    case OutputFormat::json: return {};
    }
    return {};
}

std::string FrameLine(const FrameCutoff& frame, OutputFormat format)
{
    // Silent means a mean level of exactly 0, the same test AnalyseFile uses for its silent-frame
    // count.
    const bool silent = frame.meanLevel == 0.0;
    char text[160];
    switch (format) {
    case OutputFormat::table:
        // The trailing "  silent" column appears only on silent frames.
        std::snprintf(text, sizeof text, "%6d  %10s  %4d  %9d%s\n", frame.frameNumber,
                      FrameTime(frame.startSeconds).c_str(), frame.fftLength, frame.cutoffHz,
                      silent ? "  silent" : "");
        return text;
    case OutputFormat::csv:
        std::snprintf(text, sizeof text, "%d,%.6f,%d,%d,%d,%u,%u\n", frame.frameNumber, frame.startSeconds,
                      frame.fftLength, frame.cutoffHz, silent ? 1 : 0, frame.sampleRate, frame.sampleCount);
        return text;
    case OutputFormat::json: {
        const nlohmann::json object = {{"frame", frame.frameNumber},  {"time", frame.startSeconds},
                                       {"fftLength", frame.fftLength}, {"cutoffHz", frame.cutoffHz},
                                       {"silent", silent},             {"sampleRate", frame.sampleRate},
                                       {"samples", frame.sampleCount}};
        // One compact object per line, so the output is a stream of JSON lines rather than one
        // array.
        return object.dump() + "\n";
    }
    }
    return {};
}

int RunFramesCommand(const FramesOptions& options)
{
    const auto fail = [&](const std::string& reason) {
        std::fprintf(stderr, "quelvane: %s: %s\n", options.path.c_str(), reason.c_str());
        return 1;
    };
    const std::vector<InputFile> inputs = CollectInputFiles({options.path});
    // A folder argument expands into entries whose folder is set, so both that case and more than
    // one entry are refused.
    if (inputs.size() != 1 || !inputs[0].folder.empty()) return fail("is a folder: frames reads one file");
    const InputFile& input = inputs[0];

    AudioDecoder decoder;
    const bool opened =
        input.standardInput ? decoder.open(OpenStandardInput(), standardInputName) : decoder.open(input.path);
    if (!opened) return fail(decoder.message());
    // Frames with an exact first channel are MPEG audio decoded by libmad;
    // any other format has no such frames to list.
    const DecodedBlock* block = decoder.next();
    // The first block is read here to test its format, then reused as the loop's starting block,
    // so no frame is skipped. A file with no blocks writes only the header.
    if (block != nullptr && block->exactFirstChannel.empty()) {
        const AudioFacts& facts = decoder.facts();
        return fail("frames lists the frames of MPEG audio, and this is " + facts.format +
                    (facts.codec.empty() ? "" : " (" + facts.codec + ")"));
    }
    WriteToStandardOutput(FramesHeader(options.format), false);
    // Lines go out as the buffer fills; a failed write ends the decoding.
    CutoffAccumulator cutoffs;
    for (; block != nullptr; block = decoder.next()) {
        WriteToStandardOutput(FrameLine(cutoffs.add(block->exactFirstChannel, block->sampleRate), options.format),
                              false);
    }
    // The final empty write with true is what sends out whatever the earlier writes left buffered.
    WriteToStandardOutput({}, true);
    // Damage is reported but leaves the exit status at 0; only a decoder failure changes it.
    if (decoder.damage().any()) {
        std::fprintf(stderr, "quelvane: %s: damaged: %s\n", options.path.c_str(),
                     DescribeDamage(decoder.damage()).c_str());
    }
    if (decoder.failure() != DecodeFailure::none) return fail(decoder.message());
    return 0;
}

}  // namespace quelvane::cli
