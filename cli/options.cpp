#include "options.h"

#include <CLI/CLI.hpp>

#include <limits>

#include "job_pool.h"

#ifndef QUELVANE_VERSION
#define QUELVANE_VERSION "unknown"
#endif

namespace quelvane::cli {

namespace {

constexpr const char* cutoffExamples = R"(Examples:
  quelvane cutoff song.mp3
  quelvane cutoff ~/Music --json > music.jsonl
  quelvane cutoff ~/Music --csv --jobs 4 > music.csv
  quelvane cutoff ~/Music --json --quiet | grep '"verdict":"low"'

A folder is searched, subfolders included, for .mp3, .mp2, .mp1 and .mpa
files, in sorted order; a file named on the command line is read whatever its
extension. The bandwidth is where the cut-offs of the sounding frames pile up,
with a verdict: full (19.5 kHz and up), high (17.5), medium (15.5) or low.
Exit status: 0, 1 when any file failed, 2 for wrong usage.)";

constexpr const char* framesExamples = R"(Examples:
  quelvane frames song.mp3
  quelvane frames song.mp3 --json | head
  quelvane frames song.mp3 --csv > frames.csv

Each line: the frame's number (from 1), where it starts (minutes:seconds),
the transform length (1024, or 512 for short frames) and the cut-off in Hz on
the 44.1 kHz scale of the counts; "silent" marks a frame without sound.)";

constexpr const char* pictureExamples = R"(Examples:
  quelvane picture song.mp3                    # song.jpg next to song.mp3
  quelvane picture song.mp3 -o spectrum.jpg
  quelvane picture ~/Music -o ~/spectra --jobs 2
  quelvane picture long-mix.mp3 --png          # any width, lossless
  quelvane picture song.mp3 --first 1000 --max 2000

One 512-pixel column per frame, from frame --first on, at most --max of them,
and a 50-pixel frequency scale. In a folder given with -o, a picture is named
after its file's name up to the first dot (my.song.mp3 gives my.jpg); without
-o it goes next to its file, the last four characters of the name replaced
(song.mp3 gives song.jpg). JPEG holds at most 65,450 columns (about 28
minutes at 44.1 kHz): use --png or --max for longer files.)";

void AddBatchOptions(CLI::App& command, unsigned& jobs, bool& quiet)
{
    jobs = DefaultJobs();
    command.add_option("-j,--jobs", jobs, "Files analysed at once (default: one per core)")
        ->check(CLI::Range(1u, 1024u).description(""))
        ->type_name("N");
    command.add_flag("-q,--quiet", quiet, "No progress line on stderr");
}

void AddFormatFlags(CLI::App& command, OutputFormat& format, const char* jsonHelp, const char* csvHelp)
{
    auto* json = command.add_flag_callback("--json", [&format] { format = OutputFormat::json; }, jsonHelp);
    auto* csv = command.add_flag_callback("--csv", [&format] { format = OutputFormat::csv; }, csvHelp);
    json->excludes(csv);
}

}  // namespace

std::variant<Command, int> ParseCommandLine(int argc, const char* const* argv)
{
    CLI::App app{"Tells how far up the spectrum the audio of MPEG audio files really reaches, "
                 "and draws their spectrograms.",
                 "quelvane"};
    app.set_version_flag("--version", "quelvane " QUELVANE_VERSION);
    app.require_subcommand(1);
    app.footer("Run 'quelvane COMMAND --help' for the options and examples of each command.");

    CutoffOptions cutoff;
    auto* cutoffCommand = app.add_subcommand("cutoff", "The cut-off report and estimated bandwidth of each file");
    cutoffCommand->add_option("paths", cutoff.paths, "Files and folders")->required()->type_name("PATH");
    AddFormatFlags(*cutoffCommand, cutoff.format, "One JSON object per file and line",
                   "A header line, then one CSV row per file");
    AddBatchOptions(*cutoffCommand, cutoff.jobs, cutoff.quiet);
    cutoffCommand->footer(cutoffExamples);

    FramesOptions frames;
    auto* framesCommand = app.add_subcommand("frames", "One line per decoded frame with its cut-off");
    framesCommand->add_option("file", frames.path, "The MPEG audio file")->required()->type_name("FILE");
    AddFormatFlags(*framesCommand, frames.format, "One JSON object per frame and line",
                   "A header line, then one CSV row per frame");
    framesCommand->footer(framesExamples);

    PictureOptions picture;
    auto* pictureCommand = app.add_subcommand("picture", "The spectrogram of each file, as JPEG or PNG");
    pictureCommand->add_option("paths", picture.paths, "Files and folders")->required()->type_name("PATH");
    pictureCommand->add_option("-o,--out", picture.out,
                               "An existing folder for the pictures, or with one file the picture's name")
        ->type_name("DIR|FILE");
    pictureCommand->add_option("--first", picture.firstFrame, "First frame drawn, counted from 1")
        ->type_name("N");
    pictureCommand->add_option("--max", picture.maxColumns, "Most frames drawn; 0 for all")
        ->check(CLI::Range(0, std::numeric_limits<int32_t>::max()).description(""))
        ->type_name("M");
    pictureCommand->add_flag_callback(
        "--png", [&picture] { picture.format = ImageFormat::png; }, "Save as PNG: lossless, any width");
    AddBatchOptions(*pictureCommand, picture.jobs, picture.quiet);
    pictureCommand->footer(pictureExamples);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    if (cutoffCommand->parsed()) return Command{std::move(cutoff)};
    if (framesCommand->parsed()) return Command{std::move(frames)};
    return Command{std::move(picture)};
}

}  // namespace quelvane::cli
