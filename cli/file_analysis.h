// The analysis of one file as the tool reports it: what the file is, what
// the engine found in it, the exact cut-off report of MPEG audio, the damage
// decoding skipped, and what went wrong. One record, from which the table,
// JSON and CSV are all written.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "analysis/analysis_result.h"
#include "analysis/audio_analysis.h"
#include "decoding/audio_decoder.h"
#include "entry/cutoff_call.h"
#include "frames/frame_damage.h"
#include "input_files.h"

namespace quelvane::cli {

// The exact report of MPEG audio: the 19 values and the result the Quelvane
// export gives for the same file.
struct ExactReport {
    int32_t result = 0;  // 0 for a file read to its end
    CutoffReport report{};
    int32_t silentFrames = 0;  // frames of mean level 0, counted at every label
};

struct FileAnalysis {
    std::string name;                  // the path as the user sees it (its bytes, UTF-8 or not)
    bool analysed = false;             // the file was opened and decoding began
    bool complete = false;             // decoded to its end: the figures cover the whole file
    std::optional<ExactReport> exact;  // MPEG audio only
    AnalysisResult analysis;           // facts, bandwidth, edge, verdict, findings
    FrameDamage damage;                // what decoding skipped
    int64_t frames = 0;                // frames (MPEG) or packets decoded
    std::string error;                 // empty when the file is fine
    DecodeFailure failure = DecodeFailure::none;  // the decoder's reason behind `error`, when it has one
};

// What sees the engine's spectra (a picture drawn in the same pass), and
// which of them; an empty observer sees nothing.
struct SpectrumWatch {
    SpectrumWatch(SpectrumObserver seen = {}, ObserverSpacing every = ObserverSpacing::halfWindow)
        : observer(std::move(seen)), spacing(every)
    {
    }
    SpectrumObserver observer;
    ObserverSpacing spacing;
};

// The spectra a picture of `columns` columns over `seconds` needs: the
// analysis's windows last under 0.1 s, so columns of a quarter second or more
// each take two whole windows or more without the overlapping ones.
inline ObserverSpacing SpacingForColumns(double seconds, int columns)
{
    return columns > 0 && seconds / columns >= 0.25 ? ObserverSpacing::wholeWindow : ObserverSpacing::halfWindow;
}

// How long a picture's time axis must be before decoding: what the file
// declares, or its size over its bitrate; nullopt when neither is known.
std::optional<double> ExpectedSeconds(const InputFile& input, const AudioFacts& facts);

// Makes, once the file's facts are known, what watches the spectra.
using ObserverMaker = std::function<SpectrumWatch(const AudioFacts&)>;

// Whether MPEG audio's first channel also goes to the exact cut-off report
// (as the Quelvane export counts it): what the reports and the database
// show, and a picture alone has no use for.
enum class ExactCutoffs { counted, skipped };

// Decodes `input` once: every block goes to the analysis engine and, for
// MPEG audio, its first channel also to the exact cut-off report.
FileAnalysis AnalyseFile(const InputFile& input, const ObserverMaker& makeObserver = {},
                         ExactCutoffs exactCutoffs = ExactCutoffs::counted);

// The damage in words, for a line of its own: "2 lost syncs (1,024 bytes),
// 1 bad CRC; first at byte 52,000 after 45 frames". Empty for none.
std::string DescribeDamage(const FrameDamage& damage);

// 1151 as "1,151".
std::string Grouped(int64_t number);

// "1 frame", "2 frames".
std::string Counted(int64_t count, const char* one, const char* many);

}  // namespace quelvane::cli
