/*
 * Builds the command line with CLI11 and turns it into one Command, or into the exit status to end
 * with. A first pass over the raw words refuses an unknown command and suggests a close one,
 * before CLI11 sees anything. Each of the five subcommands gets an options struct that is local to
 * ParseCommandLine, with the shared helpers adding the input, format and batch options, and each
 * gets its help footer. Parsing writes into those structs through bindings and callbacks.
 * Afterwards, the subcommand that was parsed is checked for usage CLI11 cannot express and is
 * moved into the Command variant.
 */
#include "options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

#include "job_pool.h"

#ifndef QUELVANE_VERSION
#define QUELVANE_VERSION "unknown"
#endif

namespace quelvane::cli {

namespace {

constexpr std::array<std::string_view, 5> commandNames{"cutoff", "frames", "picture", "scan", "report"};

// Raw string literals keep the quotes and line breaks as written; each text is shown after its
// subcommand's options through footer().
constexpr const char* cutoffExamples = R"(Examples:
  quelvane cutoff song.mp3
  quelvane cutoff ~/Music --json > music.jsonl
  quelvane cutoff ~/Music --csv --jobs 4 > music.csv
  quelvane cutoff ~/Music --json --quiet | grep '"verdict":"low"'
  find ~/Music -name '*.mp3' -print0 | quelvane cutoff --files-from - --null --json
  cat song.mp3 | quelvane cutoff -

One file, or --long, gets a detailed block; a batch gets one line per file
and a summary with the suspicious files first. A folder is searched,
subfolders included, for audio files (mp3 mp2 mp1 mpa flac wav aif aiff aifc
m4a mp4 aac ogg oga opus wma wv ape mpc tta caf w64 dsf ...), in sorted
order; hidden files and folders (names starting with ".", such as .Trash or
macOS's ._ companions) are skipped, links to files and folders followed
(each folder once). A file named on the command line is read whatever its
name; its format is found from its content; "-" reads standard input.

The verdict: "no evidence" (nothing says the file is not what it claims;
a transcode of a full-band lossy file looks like this too), "lossy-sourced",
"upsampled", "padded", "partly lossy", "suspect" (a lossy file whose content
ends far below what its bitrate gives), "mono as stereo", "too short to
judge" (less than 2 seconds of sound; the figures are still shown), "silent"
or "empty". MPEG audio also gets the exact cut-off report of the library.
Exit status: 0, 1 when any file failed, 2 for wrong usage; when standard
output fails (a full disk, a closed descriptor) the tool says so and stops
with 1; when its reader goes away (a closed pipe) it stops quietly with 141.)";

constexpr const char* framesExamples = R"(Examples:
  quelvane frames song.mp3
  quelvane frames song.mp3 --json | head
  quelvane frames song.mp3 --csv > frames.csv
  curl -s https://example.org/song.mp3 | quelvane frames -

Each line: the frame's number (from 1), where it starts (minutes:seconds),
the transform length (1024, or 512 for short frames) and the cut-off in Hz on
the 44.1 kHz scale of the counts; "silent" marks a frame without sound.
MPEG audio only: other formats have no such frames.)";

constexpr const char* pictureExamples = R"(Examples:
  quelvane picture song.flac                   # song.png next to song.flac
  quelvane picture song.mp3 -o spectrum.jpg    # the format follows the name
  quelvane picture ~/Music -o ~/spectra --jobs 2
  quelvane picture song.mp3 --width 2400 --height 900 --grey
  quelvane picture song.mp3 --classic          # the library's picture, song.jpg
  quelvane picture song.mp3 --classic --first 1000 --max 2000
  cat song.mp3 | quelvane picture - -o song.png

The picture: the file's name, facts and verdict on top; each channel's
spectrogram with a frequency axis in kHz up to the file's Nyquist frequency
and a time axis in m:ss, each pixel column the loudest spectra of its time;
a colour legend in dB (--range below the loudest); the estimated bandwidth
marked with its value; partly lossy stretches shaded. PNG by default.
With --classic, the library's own picture of MPEG audio: one 512-pixel
column per frame, from frame --first on, at most --max of them, and a
50-pixel frequency scale; JPEG by default. A picture is named after its file's whole
name with the audio extension replaced (my.song.mp3 gives my.song.jpg): next
to the file, or with -o DIR in DIR, where the folders below a folder argument
are made again (-o ~/spectra for ~/Music/A/x.mp3 gives ~/spectra/A/x.jpg).
-o FILE (one input) is the picture's name; .jpg, .jpeg or .png in any case
decide the format. An existing picture is kept, with a note, unless --force.
An output folder that is missing or cannot be written is an error for the
file; nothing is written anywhere else. JPEG holds at most 65,450 columns
(about 28 minutes at 44.1 kHz): use --png or --max for longer files.)";

constexpr const char* scanExamples = R"(Examples:
  quelvane scan ~/Music --db music.sqlite
  quelvane scan ~/Music /mnt/old-disk --db music.sqlite --jobs 2
  find ~/Music -name '*.flac' -print0 | quelvane scan --files-from - --null --db music.sqlite

A file is analysed when it is new, when its size or modification time
changed, or when it was stored by another version of the analysis; the rest
are only marked as seen. Files stored below the paths named that are no
longer there are marked gone, not deleted. Each file's record (the fields of
cutoff --json), its bandwidth track and a small thumbnail of its spectrogram
are kept. Results are committed every few files: Ctrl-C, kill -9 or a full
disk lose at most the files being worked on. A second scan of the same
database waits for the first to end.)";

constexpr const char* reportExamples = R"(Examples:
  quelvane report --db music.sqlite -o ~/music-report
  quelvane report ~/Music -o ~/music-report       # scans into ~/music-report/library.sqlite first
  quelvane report --db music.sqlite -o out --no-pictures

DIR/index.html is a page that works offline, from file://: a summary (files
per verdict and format, the suspicious ones first), then one row per file
with its format, rate and bits, bitrate, bandwidth, verdict, findings, a
histogram of the exact cut-off report (MPEG audio), a sparkline of the
bandwidth over time and the thumbnail of its spectrogram, which opens the
full picture. Sort by any column, filter by verdict, format and folder, and
search; the view is kept in the address, to be shared. Thumbnails go to
DIR/thumbnails/, full pictures (drawn from the files, which must still be
there) to DIR/pictures/; nothing is written outside DIR.)";

// The number of single-character edits between `a` and `b`.
size_t EditDistance(std::string_view a, std::string_view b)
{
    // This is the one row kept of the edit table: after pass i, row[j] is the distance between the
    // first i characters of a and the first j of b, so memory grows with b alone.
    std::vector<size_t> row(b.size() + 1);
    // Turning an empty prefix of a into the first j characters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal holds the previous pass's row[j-1], which this pass overwrites before it is
        // needed.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three candidates are deletion (the value above plus one), insertion (the value
            // to the left plus one), and a match or substitution (the diagonal). For example,
            // "scna" against "scan" needs two substitutions, giving 2.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // After the last pass, the cell at b.size() compares all of a with all of b.
    return row[b.size()];
}

// The first word that is not an option, when it names no command: exit
// status 2 with a message that names the command meant, if one is close.
std::optional<int> RefuseUnknownCommand(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // Every word starting with "-" is skipped, the lone "-" included, so option values given
        // as separate words are judged like command names.
        if (word.starts_with("-")) continue;
        if (std::find(commandNames.begin(), commandNames.end(), word) != commandNames.end()) return std::nullopt;
        std::string message = "quelvane: unknown command '" + std::string(word) + "'";
        for (const std::string_view name : commandNames) {
            // Each command within two edits adds its own suggestion. For example, "scna" is 2 from
            // "scan" and gets it, while "picure" is 1 from "picture".
            if (EditDistance(word, name) <= 2) message += "; did you mean '" + std::string(name) + "'?";
        }
        std::fprintf(stderr, "%s\nRun 'quelvane --help' for the commands.\n", message.c_str());
        return 2;
    }
    return std::nullopt;
}

void AddBatchOptions(CLI::App& command, unsigned& jobs, bool& quiet)
{
    // Setting the default before parsing lets it stand when --jobs is not given.
    jobs = DefaultJobs();
    command
        .add_option_function<std::string>(
            "-j,--jobs",
            [&jobs](const std::string& text) {
                unsigned value = 0;
                // For an unsigned value, from_chars rejects a sign and a value too large for the
                // type. Requiring the end to reach the text's end turns away "4x", and "0" and
                // "1025" fail the range.
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
                if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 1024) {
                    // The ValidationError leaves app.parse as a CLI::ParseError, so the command
                    // line ends with status 2.
                    throw CLI::ValidationError("--jobs", "'" + text + "' is not a number of jobs from 1 to 1024");
                }
                // jobs refers to a field of a struct local to ParseCommandLine, which outlives
                // app.parse.
                jobs = value;
            },
            "Files analysed at once (default: one per core)")
        ->type_name("N");
    command.add_flag("-q,--quiet", quiet,
                     "No progress line on stderr (it is also off when stderr is not a terminal, or "
                     "when stdout goes to a pipe, whose reader may share the terminal)");
}

void AddInputOptions(CLI::App& command, InputOptions& input)
{
    command.add_option("paths", input.paths, "Files and folders; - for standard input")->type_name("PATH");
    command.add_option("--files-from", input.filesFrom, "Also read the paths listed in FILE, one per line (- for stdin)")
        ->type_name("FILE");
    command.add_flag("--null", input.nulSeparated, "The paths of --files-from end in NUL bytes (find -print0)");
}

void AddFormatFlags(CLI::App& command, OutputFormat& format, const char* jsonHelp, const char* csvHelp)
{
    // Each callback writes through the reference only when its flag is given, so the format keeps
    // its default otherwise.
    auto* json = command.add_flag_callback("--json", [&format] { format = OutputFormat::json; }, jsonHelp);
    auto* csv = command.add_flag_callback("--csv", [&format] { format = OutputFormat::csv; }, csvHelp);
    // Giving both --json and --csv is a parse error, status 2.
    json->excludes(csv);
}

// Usage that the parser cannot see: a batch with no path at all.
bool RequireInputs(const CLI::App& command, const InputOptions& input)
{
    // Only the presence of --files-from counts here: a list file that names nothing still passes.
    if (!input.paths.empty() || input.filesFrom) return true;
    std::fprintf(stderr, "quelvane %s: no file or folder given (PATH..., or --files-from FILE)\n",
                 command.get_name().c_str());
    return false;
}

}  // namespace

std::variant<Command, int> ParseCommandLine(int argc, const char* const* argv)
{
    // Runs before CLI11 is set up, so an unknown word never reaches CLI11, whose message would
    // lack the suggestion.
    if (const auto status = RefuseUnknownCommand(argc, argv)) return *status;

    CLI::App app{"Tells whether audio files are what they claim: how far up the spectrum their "
                 "audio really reaches, whether a lossless file holds a lossy source, a hi-res file "
                 "an upsampled one, a 24-bit file 16 bits; and draws spectrograms people can read.",
                 "quelvane"};
    app.set_version_flag("--version", "quelvane " QUELVANE_VERSION);
    // Exactly one subcommand is required: none, or a second one, is a parse error.
    app.require_subcommand(1);
    app.footer("Run 'quelvane COMMAND --help' for the options and examples of each command.");

    // The registered bindings and lambdas point into these locals, so they are moved into a
    // Command only after parsing.
    CutoffOptions cutoff;
    auto* cutoffCommand = app.add_subcommand(
        "cutoff", "Whether each file is what it claims: its bandwidth, edge, verdict and findings");
    AddInputOptions(*cutoffCommand, cutoff.input);
    AddFormatFlags(*cutoffCommand, cutoff.format, "One JSON object per file and line",
                   "A header line, then one CSV row per file");
    cutoffCommand->add_flag("-l,--long", cutoff.detailed, "The detailed block of every file, also in a batch");
    AddBatchOptions(*cutoffCommand, cutoff.jobs, cutoff.quiet);
    cutoffCommand->footer(cutoffExamples);

    FramesOptions frames;
    auto* framesCommand = app.add_subcommand("frames", "One line per decoded frame with its cut-off");
    framesCommand->add_option("file", frames.path, "The MPEG audio file; - for standard input")
        ->required()
        ->type_name("FILE");
    AddFormatFlags(*framesCommand, frames.format, "One JSON object per frame and line",
                   "A header line, then one CSV row per frame");
    framesCommand->footer(framesExamples);

    PictureOptions picture;
    auto* pictureCommand = app.add_subcommand("picture", "The spectrogram of each file, as PNG or JPEG");
    AddInputOptions(*pictureCommand, picture.input);
    pictureCommand->add_option("-o,--out", picture.out,
                               "A folder for the pictures (subfolders made as needed), or with one file the "
                               "picture's name")
        ->type_name("DIR|FILE");
    // The empty description keeps CLI11 from adding the range to the help line; out-of-range
    // values are still refused.
    pictureCommand->add_option("--width", picture.width, "The plot's width in pixels (default 1200)")
        ->check(CLI::Range(64, 20'000).description(""))
        ->type_name("PX");
    pictureCommand->add_option("--height", picture.height, "The plot's height in pixels, shared by the channels (600)")
        ->check(CLI::Range(64, 8'000).description(""))
        ->type_name("PX");
    pictureCommand->add_flag("--log-frequency", picture.logFrequency, "A logarithmic frequency axis");
    // The channel is counted from 1 here; DrawReadable turns it into an index from 0.
    pictureCommand->add_option("--channel", picture.channel, "Draw channel N alone (from 1); default: all, stacked")
        ->check(CLI::Range(1u, 64u).description(""))
        ->type_name("N");
    pictureCommand->add_flag("--grey", picture.grey, "A grey palette, for print");
    pictureCommand->add_option("--range", picture.rangeDb, "dB shown below the loudest level (default 120)")
        ->check(CLI::Range(20.0, 200.0).description(""))
        ->type_name("DB");
    // The needs() calls below make --first or --max without --classic a parse error.
    auto* classic = pictureCommand->add_flag("--classic", picture.classic,
                                             "The library's picture of MPEG audio: a 512-pixel column per frame");
    pictureCommand->add_option("--first", picture.firstFrame, "--classic: first frame drawn, counted from 1")
        ->type_name("N")
        ->needs(classic);
    // 0 means every frame. With JPEG, EffectiveMaxColumns caps both 0 and larger values.
    pictureCommand->add_option("--max", picture.maxColumns, "--classic: most frames drawn; 0 for all")
        ->check(CLI::Range(0, std::numeric_limits<int32_t>::max()).description(""))
        ->type_name("M")
        ->needs(classic);
    // Without --png or --jpeg, the format is left as it is, and RunPictureCommand passes
    // PlanPictures a default chosen by --classic.
    auto* png = pictureCommand->add_flag_callback(
        "--png", [&picture] { picture.format = ImageFormat::png; }, "Save as PNG (the default; --classic: any width)");
    auto* jpeg = pictureCommand->add_flag_callback(
        "--jpeg", [&picture] { picture.format = ImageFormat::jpeg; }, "Save as JPEG (the default of --classic)");
    png->excludes(jpeg);
    pictureCommand->add_flag("-f,--force", picture.force,
                             "Replace existing pictures (without it they are kept, with a note on stderr)");
    AddBatchOptions(*pictureCommand, picture.jobs, picture.quiet);
    pictureCommand->footer(pictureExamples);

    ScanOptions scan;
    auto* scanCommand =
        app.add_subcommand("scan", "Analyse what is new or changed in a library into a database");
    AddInputOptions(*scanCommand, scan.input);
    scanCommand->add_option("--db", scan.database, "The database file (made when missing)")
        ->required()
        ->type_name("FILE");
    AddBatchOptions(*scanCommand, scan.jobs, scan.quiet);
    scanCommand->footer(scanExamples);

    ReportOptions report;
    auto* reportCommand =
        app.add_subcommand("report", "A page of the whole library for the browser, from a database or a scan");
    AddInputOptions(*reportCommand, report.input);
    reportCommand->add_option("--db", report.database, "The database to report (without PATHs)")->type_name("FILE");
    reportCommand->add_option("-o,--out", report.out, "The folder of the report (made when missing)")
        ->required()
        ->type_name("DIR");
    reportCommand->add_flag("--no-pictures", report.noPictures,
                            "Thumbnails only: no full picture drawn from the files");
    AddBatchOptions(*reportCommand, report.jobs, report.quiet);
    reportCommand->footer(reportExamples);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // app.exit prints the help, the version or the error. It returns 0 for --help and
        // --version, and any other code is mapped to 2.
        return app.exit(error) == 0 ? 0 : 2;
    }
    if (cutoffCommand->parsed()) {
        if (!RequireInputs(*cutoffCommand, cutoff.input)) return 2;
        return Command{std::move(cutoff)};
    }
    // frames needs no extra check: its file is already required by CLI11.
    if (framesCommand->parsed()) return Command{std::move(frames)};
    if (scanCommand->parsed()) {
        if (!RequireInputs(*scanCommand, scan.input)) return 2;
        return Command{std::move(scan)};
    }
    if (reportCommand->parsed()) {
        const bool paths = !report.input.paths.empty() || report.input.filesFrom;
        // Exactly one source is accepted, so both or neither are refused. For example, "report
        // --db x.sqlite ~/Music" gives true == true.
        if (paths == report.database.has_value()) {
            std::fputs("quelvane report: give either --db FILE or the files and folders to scan\n", stderr);
            return 2;
        }
        return Command{std::move(report)};
    }
    if (!RequireInputs(*pictureCommand, picture.input)) return 2;
    return Command{std::move(picture)};
}

}  // namespace quelvane::cli
