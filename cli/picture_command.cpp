#include "picture_command.h"

#include <cstdio>
#include <map>

#include "batch_output.h"
#include "entry/picture_call.h"
#include "file_analysis.h"
#include "job_pool.h"
#include "picture/compose_picture.h"
#include "picture/jpeg_writer.h"
#include "picture/output_path.h"
#include "platform/utf16.h"
#include "progress.h"

namespace quelvane::cli {

namespace {

std::u16string_view ExtensionFor(ImageFormat format)
{
    return format == ImageFormat::png ? u".png" : u".jpg";
}

std::string Utf8(const std::u16string& text)
{
    return Utf16ToUtf8(text).value_or("?");
}

struct PictureResult {
    PictureOutcome outcome;
    std::string error;  // a problem found before the library was called
};

struct Messages {
    std::string result;               // for stdout
    std::vector<std::string> errors;  // any makes the file fail; they share its one line on stderr
};

// What the tool says about one file's picture.
Messages Describe(const PictureResult& picture, const InputFile& input, const PictureOptions& options,
                  const std::u16string& expectedName)
{
    Messages messages;
    if (!picture.error.empty()) {
        messages.errors.push_back(picture.error);
        return messages;
    }
    const PictureOutcome& outcome = picture.outcome;
    if (!outcome.opened) {
        messages.errors.push_back(OpenFailure(input.path));
        return messages;
    }
    const SaveOutcome& save = outcome.save;
    if (save.saved) {
        messages.result = input.path.native() + " -> " + Utf8(save.savedName) + " (" +
                          std::to_string(outcome.columns) + " columns)\n";
        if (options.out && save.usedFallback) {
            messages.errors.push_back("picture could not be saved as " + Utf8(expectedName) +
                                      "; it went next to the input file instead");
        }
    } else if (save.tooWide) {
        messages.errors.push_back("picture not saved: with more than " + std::to_string(MaxJpegColumns()) +
                                  " columns it is wider than JPEG holds (" + std::to_string(maxJpegDimension) +
                                  " pixels); use --png, or --max " + std::to_string(MaxJpegColumns()) +
                                  " or less to draw fewer frames");
    } else if (expectedName.empty()) {
        messages.errors.push_back("picture could not be saved: no name of at most " +
                                  std::to_string(maxOutputNameUnits) + " characters can be made for it");
    } else {
        messages.errors.push_back("picture could not be saved as " + Utf8(expectedName) +
                                  (options.out ? ", nor next to the input file" : ""));
    }
    if (outcome.failed) {
        messages.errors.push_back("decoding stopped at frame " + std::to_string(outcome.frameCount + 1) +
                                  ": the picture shows the frames before it");
    } else if (outcome.storeFull) {
        messages.errors.push_back("out of memory after " + std::to_string(outcome.columns) +
                                  " columns: the picture stops there");
    } else if (outcome.frameCount == 0) {
        messages.errors.push_back("no MPEG audio frame in the file");
    }
    return messages;
}

}  // namespace

int32_t MaxJpegColumns()
{
    return maxJpegDimension - scaleBandWidth;
}

std::vector<std::optional<size_t>> FindNameClashes(const std::vector<InputFile>& files,
                                                   const std::u16string* outPath, ImageFormat format,
                                                   std::vector<std::u16string>* names)
{
    std::vector<std::optional<size_t>> clashes(files.size());
    std::map<std::u16string, size_t> taken;
    if (names) names->assign(files.size(), {});
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i].problem.empty() || !files[i].wide) continue;
        const std::u16string& path = *files[i].wide;
        auto name = BuildOutputPath(path, outPath ? outPath->c_str() : nullptr, nativeSeparator,
                                    ExtensionFor(format));
        if (!name) name = BuildFallbackPath(path, ExtensionFor(format));
        if (!name) continue;
        if (names) (*names)[i] = *name;
        const auto [place, inserted] = taken.emplace(*name, i);
        if (!inserted) clashes[i] = place->second;
    }
    return clashes;
}

int RunPictureCommand(const PictureOptions& options)
{
    std::optional<std::u16string> outPath;
    if (options.out) {
        outPath = Utf8ToUtf16(*options.out);
        if (!outPath) {
            std::fprintf(stderr, "quelvane: -o %s: %s\n", options.out->c_str(), notUtf8Name);
            return 2;
        }
    }
    const std::vector<InputFile> files = CollectInputFiles(options.paths);
    std::error_code ignored;
    if (options.out && files.size() > 1 && !std::filesystem::is_directory(*options.out, ignored)) {
        std::fprintf(stderr, "quelvane: -o %s: with several files, -o must be an existing folder\n",
                     options.out->c_str());
        return 2;
    }

    std::vector<std::u16string> names;
    const auto clashes = FindNameClashes(files, outPath ? &*outPath : nullptr, options.format, &names);

    // A JPEG picture of more columns than it can hold is never saved: stop
    // decoding one column past the limit instead of drawing a whole long file.
    int32_t maxColumns = options.maxColumns;
    if (options.format == ImageFormat::jpeg && (maxColumns == 0 || maxColumns > MaxJpegColumns())) {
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
            } else if (!input.wide) {
                picture.error = notUtf8Name;
            } else if (clashes[i]) {
                picture.error = "its picture would take the name " + Utf8(names[i]) + " of the picture of " +
                                files[*clashes[i]].path.native();
                // In a folder, a picture is named after its file's name up
                // to the first dot; next to the input, after the whole name.
                if (outPath) picture.error += "; without -o, each picture is named after its whole file name";
            } else {
                progress.started(i, input.path.native());
                PictureRequest request;
                request.path = *input.wide;
                request.outPath = outPath ? outPath->c_str() : nullptr;
                request.firstFrame = options.firstFrame;
                request.maxColumns = maxColumns;
                request.format = options.format;
                picture.outcome = RunPicture(request);
            }
            progress.finished(i);
            return picture;
        },
        [&](size_t i, PictureResult& picture) {
            const Messages messages = Describe(picture, files[i], options, names[i]);
            output.result(messages.result);
            std::string errors;
            for (const std::string& error : messages.errors) errors += (errors.empty() ? "" : "; ") + error;
            if (!errors.empty()) output.error(files[i].path.native(), errors);
        },
        [&] { progress.draw(); });
    progress.clear();
    return output.exitStatus();
}

}  // namespace quelvane::cli
