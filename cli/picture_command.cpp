#include "picture_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <variant>

#include "audio_input.h"
#include "batch_output.h"
#include "entry/picture_call.h"
#include "file_analysis.h"
#include "frames/frame_source.h"
#include "job_pool.h"
#include "picture/compose_picture.h"
#include "picture/jpeg_writer.h"
#include "picture/picture_file.h"
#include "picture/spectrum_column.h"
#include "picture_names.h"
#include "progress.h"

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

struct PictureResult {
    PictureOutcome outcome;
    int saveError = 0;  // the system's reason when the picture could not be written
    std::string error;  // a problem found before the file was read
    std::string note;   // said on stderr without failing the file
};

// Why the picture cannot be saved under `name` before anything is drawn: its
// folder is missing or cannot be written, or a picture is there already. A
// folder below an -o folder is made.
std::optional<std::string> CheckTarget(const fs::path& name, const PicturePlan& plan, bool force,
                                       std::string& note)
{
    const fs::path folder = name.has_parent_path() ? name.parent_path() : fs::path(".");
    std::error_code error;
    if (plan.place == PicturePlace::intoFolder && !fs::is_directory(folder, error)) {
        fs::create_directories(folder, error);
        if (error) return "cannot make the folder " + folder.native() + ": " + SystemReason(error);
    }
    struct stat status {};
    const bool found = ::stat(folder.c_str(), &status) == 0;
    if (!found || !S_ISDIR(status.st_mode)) {
        const int reason = found ? ENOTDIR : errno;
        return "cannot save the picture as " + name.native() + ": " + SystemReason(reason);
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "cannot save the picture as " + name.native() + ": " + SystemReason(errno);
    }
    if (!force && fs::exists(fs::symlink_status(name, error))) {
        note = "kept the existing picture " + name.native() + " (--force replaces it)";
    }
    return std::nullopt;
}

// Composes the columns and writes them under `name`, and nowhere else.
SaveOutcome SaveColumns(const ColumnStore& store, const fs::path& name, ImageFormat format, int& saveError)
{
    SaveOutcome outcome;
    if (store.size() == 0) return outcome;
    if (!FormatHolds(format, static_cast<int>(std::min<size_t>(store.size(), 1u << 30)) + scaleBandWidth,
                     columnHeight)) {
        outcome.tooWide = true;
        return outcome;
    }
    const auto picture = ComposePicture(store);
    if (!picture) {
        saveError = ENOMEM;
        return outcome;
    }
    outcome.saved = WritePictureFileNamed(picture->pixels(), name.native(), format, saveError);
    return outcome;
}

PictureResult DrawOne(const InputFile& input, const fs::path& name, const PicturePlan& plan,
                      const PictureOptions& options, int32_t maxColumns)
{
    PictureResult picture;
    if (auto problem = CheckTarget(name, plan, options.force, picture.note)) {
        picture.error = std::move(*problem);
        return picture;
    }
    if (!picture.note.empty()) return picture;

    FrameSource source;
    if (!OpenAudioInput(input, source)) return picture;  // outcome.opened stays false
    PictureRequest request;
    request.firstFrame = options.firstFrame;
    request.maxColumns = maxColumns;
    request.format = plan.format;
    request.save = [&](const ColumnStore& store) { return SaveColumns(store, name, plan.format, picture.saveError); };
    picture.outcome = RunPicture(source, request);
    return picture;
}

struct Messages {
    std::string result;               // for stdout
    std::vector<std::string> errors;  // any makes the file fail; they share its one line on stderr
};

// What the tool says about one file's picture.
Messages Describe(const PictureResult& picture, const InputFile& input, const fs::path& name)
{
    Messages messages;
    if (!picture.error.empty()) {
        messages.errors.push_back(picture.error);
        return messages;
    }
    if (!picture.note.empty()) return messages;
    const PictureOutcome& outcome = picture.outcome;
    if (!outcome.opened) {
        messages.errors.push_back(OpenFailure(input));
        return messages;
    }
    const SaveOutcome& save = outcome.save;
    if (save.saved) {
        messages.result = input.path.native() + " -> " + name.native() + " (" +
                          Counted(static_cast<int64_t>(outcome.columns), "column", "columns") + ")\n";
    } else if (outcome.frameCount == 0) {
        messages.errors.push_back("no MPEG audio frame in the file; no picture saved");
    } else if (outcome.columns == 0) {
        messages.errors.push_back("the window starts after the last frame (" + Grouped(outcome.frameCount) +
                                  "); no picture saved");
    } else if (save.tooWide) {
        messages.errors.push_back("picture not saved: with more than " + Grouped(MaxJpegColumns()) +
                                  " columns it is wider than JPEG holds (" + Grouped(maxJpegDimension) +
                                  " pixels); use --png, or --max " + std::to_string(MaxJpegColumns()) +
                                  " or less to draw fewer frames");
    } else {
        messages.errors.push_back("cannot save the picture as " + name.native() + ": " +
                                  SystemReason(picture.saveError != 0 ? picture.saveError : EIO));
    }
    if (outcome.failed) {
        messages.errors.push_back("decoding stopped at frame " + std::to_string(outcome.frameCount + 1) +
                                  (save.saved ? ": the picture shows the frames before it" : ""));
    } else if (outcome.storeFull) {
        messages.errors.push_back("out of memory after " + Counted(static_cast<int64_t>(outcome.columns), "column", "columns") +
                                  (save.saved ? ": the picture stops there" : ""));
    }
    return messages;
}

}  // namespace

int32_t MaxJpegColumns()
{
    return maxJpegDimension - scaleBandWidth;
}

int RunPictureCommand(const PictureOptions& options)
{
    const auto collected = CollectInputs(options.input);
    if (!collected) return 2;
    const std::vector<InputFile>& files = *collected;
    const auto planned = PlanPictures(files, options.out, options.format);
    if (const auto* usage = std::get_if<std::string>(&planned)) {
        std::fprintf(stderr, "quelvane: %s\n", usage->c_str());
        return 2;
    }
    const PicturePlan& plan = std::get<PicturePlan>(planned);

    std::vector<fs::path> names;
    for (const InputFile& file : files) names.push_back(file.problem.empty() ? PictureName(file, plan) : fs::path());
    const auto clashes = FindNameClashes(files, names);

    // A JPEG picture of more columns than it can hold is never saved: stop
    // decoding one column past the limit instead of drawing a whole long file.
    int32_t maxColumns = options.maxColumns;
    if (plan.format == ImageFormat::jpeg && (maxColumns == 0 || maxColumns > MaxJpegColumns())) {
        maxColumns = MaxJpegColumns() + 1;
    }

    ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(files));
    BatchOutput output(progress);

    RunInOrder<PictureResult>(
        files.size(), options.jobs,
        [&](size_t i) {
            const InputFile& input = files[i];
            PictureResult picture;
            if (!input.problem.empty()) {
                picture.error = input.problem;
            } else if (clashes[i]) {
                picture.error = "its picture would take the name " + names[i].native() + " of the picture of " +
                                files[*clashes[i]].path.native();
            } else {
                progress.started(i, input.path.native());
                picture = DrawOne(input, names[i], plan, options, maxColumns);
            }
            progress.finished(i);
            return picture;
        },
        [&](size_t i, PictureResult& picture) {
            const Messages messages = Describe(picture, files[i], names[i]);
            output.result(messages.result);
            if (!picture.note.empty()) output.note(files[i].path.native(), picture.note);
            std::string errors;
            for (const std::string& error : messages.errors) errors += (errors.empty() ? "" : "; ") + error;
            if (!errors.empty()) output.error(files[i].path.native(), errors);
        },
        [&] { progress.draw(); });
    progress.clear();
    return output.exitStatus();
}

}  // namespace quelvane::cli
