/*
 * Runs the picture command. It collects the inputs, plans where pictures go, names each one and
 * flags clashing names, then draws on a job pool and reports each file through BatchOutput. Each
 * file's target is checked before anything is decoded. Then either the frame picture of MPEG audio
 * is drawn (decoded frames become columns, which a save callback composes and writes) or the
 * readable spectrogram is drawn from the same analysis pass that judges the file. Each path fills
 * a PictureResult with a result line, a note and errors, and the output's exit status becomes the
 * command's.
 */
#include "picture_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <variant>

#include "batch_output.h"
#include "decoding/audio_decoder.h"
#include "drawn_analysis.h"
#include "entry/picture_call.h"
#include "file_analysis.h"
#include "job_pool.h"
#include "picture/compose_picture.h"
#include "picture/jpeg_writer.h"
#include "picture/picture_file.h"
#include "picture/spectrum_column.h"
#include "picture_names.h"
#include "platform/native_file.h"
#include "progress.h"
#include "readable_picture/picture_text.h"
#include "readable_picture/readable_picture.h"
#include "report_output.h"

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

// Why the picture cannot be saved under `name` before anything is drawn: its
// folder is missing or cannot be written, or a picture is there already. A
// folder below an -o folder is made.
std::optional<std::string> CheckTarget(const fs::path& name, const PicturePlan& plan, bool force,
                                       std::string& note)
{
    // A bare file name has no parent path, so the current folder is checked.
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    std::error_code error;
    // Only an -o folder plan makes missing folders; a missing folder for -o FILE, or next to the
    // audio file, is an error below.
    if (plan.place == PicturePlace::intoFolder && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) return "cannot make the folder " + folder.native() + ": " + SystemReason(error);
    }
    // stat follows links, so a link to a folder counts as a folder; something that exists but is
    // not one gets ENOTDIR.
    struct stat status {};
    const bool found = ::stat(folder.c_str(), &status) == 0;
    if (!found || !S_ISDIR(status.st_mode)) {
        const int reason = found ? ENOTDIR : errno;
        return "cannot save the picture as " + name.native() + ": " + SystemReason(reason);
    }
    // Write permission lets a new entry be made, and search permission lets it be reached.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot save the picture as " + name.native() + ": " + SystemReason(errno);
    }
    // symlink_status also finds a link whose target is missing, so such a name is kept too.
    if (!force && fs::exists(fs::symlink_status(name, error))) {
        note = "kept the existing picture " + name.native() + " (--force replaces it)";
    }
    return std::nullopt;
}

std::string CannotSave(const fs::path& name, int saveError)
{
    // EIO is used when no reason was recorded, so the message always carries one.
    return "cannot save the picture as " + name.native() + ": " + SystemReason(saveError != 0 ? saveError : EIO);
}

bool OpenDecoder(const InputFile& input, AudioDecoder& decoder)
{
    return input.standardInput ? decoder.open(OpenStandardInput(), standardInputName) : decoder.open(input.path);
}

// The export's picture, of MPEG audio frames, with the tool's own naming.
PictureResult DrawClassic(const InputFile& input, const fs::path& name, const PicturePlan& plan,
                          const PictureOptions& options, int32_t maxColumns)
{
    PictureResult picture;
    AudioDecoder decoder;
    if (!OpenDecoder(input, decoder)) {
        picture.errors.push_back(decoder.message());
        return picture;
    }
    int saveError = 0;
    PictureRequest request;
    request.firstFrame = options.firstFrame;
    request.maxColumns = maxColumns;
    request.format = plan.format;
    // saveError is captured by reference, so the reason for a failed write is read after the
    // columns are finished.
    request.save = [&](const ColumnStore& store) {
        SaveOutcome outcome;
        if (store.size() == 0) return outcome;
        // The clamp to 2^30 keeps the narrowing to int, plus the scale band's width, from
        // overflowing; the width checked includes that band.
        if (!FormatHolds(plan.format, static_cast<int>(std::min<size_t>(store.size(), 1u << 30)) + scaleBandWidth,
                         columnHeight)) {
            outcome.tooWide = true;
            return outcome;
        }
        const auto composed = ComposePicture(store);
        if (!composed) {
            // A picture that could not be composed is reported through CannotSave as out of
            // memory.
            saveError = ENOMEM;
            return outcome;
        }
        outcome.saved = WritePictureFileNamed(composed->pixels(), name.native(), plan.format, saveError);
        return outcome;
    };
    PictureColumns columns(request);
    int32_t frames = 0;
    while (const DecodedBlock* block = decoder.next()) {
        // With no exact first-channel data, the file is not MPEG audio, and the whole file is
        // refused at its first block.
        if (block->exactFirstChannel.empty()) {
            const AudioFacts& facts = decoder.facts();
            picture.errors.push_back("the classic picture draws the frames of MPEG audio, and this is " +
                                     facts.format + "; without --classic any format is drawn");
            return picture;
        }
        // Frames are numbered from 1, like --first. A false return from add stops decoding, and
        // finish still runs.
        if (!columns.add(block->exactFirstChannel, ++frames)) break;
    }
    const bool failed = decoder.failure() != DecodeFailure::none;
    const PictureOutcome outcome = columns.finish(failed);

    // The order matters. A saved picture comes first. No frames without a failure means no audio.
    // Frames but no columns means the window starts too late (for example, --first 1000 on 800
    // frames). After those come too wide and, with columns drawn, a failed write.
    if (outcome.save.saved) {
        picture.result = input.path.native() + " -> " + name.native() + " (" +
                         Counted(static_cast<int64_t>(outcome.columns), "column", "columns") + ")\n";
    } else if (outcome.frameCount == 0 && !failed) {
        picture.errors.push_back("no audio in the file; no picture saved");
    } else if (outcome.columns == 0 && outcome.frameCount > 0) {
        picture.errors.push_back("the window starts after the last frame (" + Grouped(outcome.frameCount) +
                                 "); no picture saved");
    } else if (outcome.save.tooWide) {
        picture.errors.push_back("picture not saved: with more than " + Grouped(MaxJpegColumns()) +
                                 " columns it is wider than JPEG holds (" + Grouped(maxJpegDimension) +
                                 " pixels); use --png, or --max " + std::to_string(MaxJpegColumns()) +
                                 " or less to draw fewer frames");
    } else if (outcome.columns != 0) {
        picture.errors.push_back(CannotSave(name, saveError));
    }
    // A decode failure is reported as well as the result, and a saved picture is said to be
    // partial; running out of room is reported only when decoding did not fail.
    if (failed) {
        picture.errors.push_back(decoder.message() +
                                 (outcome.save.saved ? ": the picture shows the frames before it" : ""));
    } else if (outcome.storeFull) {
        picture.errors.push_back("out of memory after " +
                                 Counted(static_cast<int64_t>(outcome.columns), "column", "columns") +
                                 (outcome.save.saved ? ": the picture stops there" : ""));
    }
    return picture;
}

// The readable picture of any format, drawn from the analysis's own spectra
// in the same pass that judges the file.
PictureResult DrawReadable(const InputFile& input, const fs::path& name, const PicturePlan& plan,
                           const PictureOptions& options)
{
    PictureResult picture;
    ReadablePictureInput drawing;
    drawing.name = input.path.filename().native();
    drawing.palette = options.grey ? PaletteKind::grey : PaletteKind::colour;
    drawing.levels.spanDb = options.rangeDb;
    drawing.plotWidth = options.width;
    drawing.plotHeight = options.height;
    drawing.frequencyScale = options.logFrequency ? FrequencyScale::logarithmic : FrequencyScale::linear;
    // The channel turns from counted-from-1 into an index.
    if (options.channel) drawing.channel = *options.channel - 1;

    const DrawnAnalysis drawn = AnalyseAndDraw(input, std::move(drawing), ExactCutoffs::skipped);
    const FileAnalysis& file = drawn.file;
    if (!file.analysed) {
        picture.errors.push_back(file.error);
        return picture;
    }
    // Damage is only a note: the picture is still drawn and saved.
    if (file.damage.any()) picture.note = "damaged: " + DescribeDamage(file.damage);
    if (!drawn.problem.empty()) {
        picture.errors.push_back(drawn.problem);
        return picture;
    }
    const AnalysisResult& analysis = file.analysis;
    const auto& image = drawn.image;
    // Out of memory is assumed when no image came back, since no write was tried; a failed write
    // replaces it with its own reason.
    int saveError = ENOMEM;
    if (!image || !WritePictureFileNamed(ReadableRaster(*image), name.native(), plan.format, saveError)) {
        picture.errors.push_back(CannotSave(name, saveError));
    } else {
        picture.result = input.path.native() + " -> " + name.native() + " (" +
                         std::string(VerdictWord(analysis.verdict)) +
                         (analysis.bandwidthHz ? ", content to " + KiloHertz(*analysis.bandwidthHz) : "") + ")\n";
    }
    // An error the analysis recorded alongside its results is still reported, even after the
    // picture was saved.
    if (!file.error.empty()) picture.errors.push_back(file.error);
    return picture;
}

}  // namespace

PictureResult DrawPicture(const InputFile& input, const fs::path& name, const PicturePlan& plan,
                          const PictureOptions& options, int32_t maxColumns)
{
    PictureResult picture;
    // A note from CheckTarget means an existing picture was kept without --force. Nothing is
    // drawn, and only the note is reported.
    if (auto problem = CheckTarget(name, plan, options.force, picture.note)) {
        picture.errors.push_back(std::move(*problem));
    } else if (picture.note.empty()) {
        picture = options.classic ? DrawClassic(input, name, plan, options, maxColumns)
                                  : DrawReadable(input, name, plan, options);
    }
    return picture;
}

// PNG, and any --max already within the JPEG limit, pass through unchanged. The one extra column
// makes the save callback's width check (columns plus scaleBandWidth) exceed maxJpegDimension by
// one, so the picture is reported as too wide rather than quietly cut short.
int32_t EffectiveMaxColumns(const PicturePlan& plan, int32_t maxColumns)
{
    // A JPEG picture of more columns than it can hold is never saved: stop
    // decoding one column past the limit instead of drawing a whole long file.
    if (plan.format == ImageFormat::jpeg && (maxColumns == 0 || maxColumns > MaxJpegColumns())) {
        return MaxJpegColumns() + 1;
    }
    return maxColumns;
}

int32_t MaxJpegColumns()
{
    // The columns that fit beside the frequency scale within JPEG's largest dimension.
    return maxJpegDimension - scaleBandWidth;
}

int RunPictureCommand(const PictureOptions& options)
{
    const auto collected = CollectInputs(options.input);
    // When the inputs cannot be collected, the result is status 2.
    if (!collected) return 2;
    const std::vector<InputFile>& files = *collected;
    const ImageFormat byDefault = options.classic ? ImageFormat::jpeg : ImageFormat::png;
    // A string back from PlanPictures is a usage error for the whole command, such as -o FILE with
    // several inputs.
    const auto planned = PlanPictures(files, options.out, options.format, byDefault);
    if (const auto* usage = std::get_if<std::string>(&planned)) {
        std::fprintf(stderr, "quelvane: %s\n", usage->c_str());
        return 2;
    }
    const PicturePlan& plan = std::get<PicturePlan>(planned);

    std::vector<fs::path> names;
    // Files that already have a problem get an empty path, since no picture is named for them.
    for (const InputFile& file : files) names.push_back(file.problem.empty() ? PictureName(file, plan) : fs::path());
    const auto clashes = FindNameClashes(files, names);

    const int32_t maxColumns = EffectiveMaxColumns(plan, options.maxColumns);

    ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(files));
    BatchOutput output(progress);

    RunInOrder<PictureResult>(
        files.size(), options.jobs,
        [&](size_t i) {
            const InputFile& input = files[i];
            PictureResult picture;
            if (!input.problem.empty()) {
                picture.errors.push_back(input.problem);
            } else if (clashes[i]) {
                picture.errors.push_back("its picture would take the name " + names[i].native() +
                                         " of the picture of " + files[*clashes[i]].path.native());
            } else {
                // started is called only for files that are drawn, but finished runs for every
                // index, so the progress line accounts for all of them.
                progress.started(i, input.path.native());
                picture = DrawPicture(input, names[i], plan, options, maxColumns);
            }
            progress.finished(i);
            return picture;
        },
        [&](size_t i, PictureResult& picture) {
            output.result(picture.result);
            if (!picture.note.empty()) output.note(files[i].path.native(), picture.note);
            std::string errors;
            // All of a file's errors are joined with "; " into one error for that file.
            for (const std::string& error : picture.errors) errors += (errors.empty() ? "" : "; ") + error;
            if (!errors.empty()) output.error(files[i].path.native(), errors);
        },
        [&] { progress.draw(); });
    // The progress line is cleared before the status is returned, so it does not stay on the
    // terminal.
    progress.clear();
    return output.exitStatus();
}

}  // namespace quelvane::cli
