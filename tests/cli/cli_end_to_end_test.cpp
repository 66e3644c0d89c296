// The installed quelvane tool, run as a user runs it: over a folder of nested
// subfolders with good and broken files and non-ASCII names.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entry/cutoff_call.h"
#include "test_support.h"

// The POSIX environment array, copied into every child so that extra variables are added to it.
extern char** environ;

namespace quelvane {
namespace {

namespace fs = std::filesystem;
using testing::Fixture;
using testing::U16;

// The exit status of a run, or -1 when the run could not be started, with everything it wrote to
// stdout and stderr.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Splits at newlines and drops them: text ending in a newline gives no empty last line, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Runs `argv` with stdin from /dev/null and stdout and stderr captured, with
// `extraEnvironment` ("NAME=value") added to this process's environment.
Ran RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {})
{
    // Output goes to files named after this process's id and truncated on each run. Runs within
    // one test program follow one another, and separate test programs never share the files.
    const fs::path out = fs::temp_directory_path() / ("quelvane-out-" + std::to_string(getpid()));
    const fs::path err = fs::temp_directory_path() / ("quelvane-err-" + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Taking stdin from /dev/null keeps a child from waiting for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // The extra entries come before the inherited ones in the child's environment.
    std::vector<std::string> environment = extraEnvironment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    std::vector<char*> environmentPointers;
    // These pointers reach into `environment`, which outlives the spawn.
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    Ran run;
    pid_t child = 0;
    // posix_spawnp searches PATH only for a name without a slash. The installed tool's full path
    // therefore runs as given, while bare names such as script, sh and env are found on PATH.
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environmentPointers.data()) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
        // A child killed by a signal reads as 128 plus the signal number, as shells report it.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The files are read even when the spawn failed; missing files then give empty strings.
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

// Where this test program installs the build, and the tool installed there.
fs::path prefix;
// Set in SetUpTestSuite, so Quelvane works only from within the suite's tests.
fs::path tool;

Ran Quelvane(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment = {})
{
    // The tool's full path becomes argv[0].
    arguments.insert(arguments.begin(), tool.native());
    return RunProgram(arguments, extraEnvironment);
}

// Width and height from a PNG's IHDR chunk, or from a JPEG's frame header.
std::pair<int, int> PictureSize(const fs::path& path)
{
    const std::string data = ReadFile(path);
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(data.at(i)); };
    // A PNG keeps its width and height as big-endian words at bytes 16 and 20, right after the
    // signature and the IHDR chunk's length and type.
    if (data.rfind("\x89PNG\r\n\x1a\n", 0) == 0) {
        const auto word = [&](size_t i) { return int(byte(i)) << 24 | byte(i + 1) << 16 | byte(i + 2) << 8 | byte(i + 3); };
        return {word(16), word(20)};
    }
    // Anything that is not a JPEG gives {0, 0}, as does a JPEG without a frame header, so a
    // missing or unreadable picture compares unequal to any expected size.
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return {0, 0};
    // Walks the segments after the start marker. Each has a two-byte marker and a two-byte length
    // that counts itself, so the next segment begins 2 + length bytes on; the loop bound keeps
    // byte i + 8 inside the data.
    for (size_t i = 2; i + 9 < data.size();) {
        const unsigned char marker = byte(i + 1);
        const size_t length = size_t(byte(i + 2)) << 8 | byte(i + 3);
        // Markers 0xC0 to 0xC3 are frame headers, with the height at bytes 5 and 6 and the width
        // at bytes 7 and 8. The pair is returned width first.
        if (marker >= 0xC0 && marker <= 0xC3) return {byte(i + 7) << 8 | byte(i + 8), byte(i + 5) << 8 | byte(i + 6)};
        i += 2 + length;
    }
    return {0, 0};
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The music library the tests work on: nested folders, files the tool must
// skip, broken files and names in several scripts.
class InstalledTool : public ::testing::Test {
protected:
    // Installs the build once for the suite into a fresh prefix, under a folder named by the
    // process id. Then copies fixtures into a library whose names cover accents, Chinese, an
    // emoji, an invalid byte, an upper-case extension and files that are not audio.
    static void SetUpTestSuite()
    {
        root_ = fs::temp_directory_path() / ("quelvane-cli-" + std::to_string(getpid()));
        // Any leftover from an earlier run with the same process id is removed first.
        fs::remove_all(root_);
        prefix = root_ / "prefix";
        tool = prefix / "bin" / "quelvane";
        const Ran install = RunProgram({QUELVANE_CMAKE_COMMAND, "--install", QUELVANE_BUILD_DIR, "--prefix", prefix.native()});
        // If the install fails, its output is shown.
        ASSERT_EQ(install.status, 0) << install.out << install.err;

        library_ = root_ / "library";
        for (const auto& [fixture, relative] : std::vector<std::pair<std::string, std::string>>{
                 {"noise44_lp16.mp3", "Rock/Ärger/01 Ünïcödé.mp3"},
                 {"noise44_full.mp3", "Rock/b.MP3"},
                 {"music44_lp17.mp3", "中文/歌曲.mp3"},
                 {"noise44_l2.mp2", "emoji 🎵/track.mp2"},
                 {"empty.mp3", "broken/empty.mp3"},
                 {"text.txt", "broken/text.mp3"},
                 {"truncated.mp3", "broken/truncated.mp3"},
                 {"noise44_lp11.mp3", "broken/bad\xFF.mp3"},
                 {"text.txt", "notes.txt"},
                 {"text.txt", "cover.jpg"},
             }) {
            // The same text.txt is copied as broken/text.mp3, bytes that are not audio under an
            // audio name, and as notes.txt and cover.jpg, which Walked leaves out.
            fs::create_directories((library_ / relative).parent_path());
            fs::copy_file(Fixture(fixture), library_ / relative);
        }
    }
    // Removes the library, the prefix and every output folder in one go.
    static void TearDownTestSuite() { fs::remove_all(root_); }

    // The files of the library in the order the tool walks them.
    static std::vector<std::string> Walked()
    {
        // Sorted by the bytes of the whole path. Rock comes before broken because upper case sorts
        // first, and b.MP3 comes before Ärger because ASCII sorts below UTF-8 lead bytes.
        return {"Rock/b.MP3",       "Rock/Ärger/01 Ünïcödé.mp3", "broken/bad\xFF.mp3",   "broken/empty.mp3",
                "broken/text.mp3", "broken/truncated.mp3",      "emoji 🎵/track.mp2", "中文/歌曲.mp3"};
    }

    // A fresh, empty folder for the pictures of one test.
    static fs::path OutFolder(const std::string& name)
    {
        // Emptying the folder first keeps pictures from a rerun out of the count, which the tests
        // that expect an empty folder or a single entry depend on.
        const fs::path folder = root_ / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

    // Shared by every test in the suite and set once in SetUpTestSuite.
    static inline fs::path root_;
    static inline fs::path library_;
};

TEST_F(InstalledTool, CutoffJsonFollowsTheTreeAndMatchesTheLibrary)
{
    // Given the library's root, the tool must write one JSON line per audio-named file, in walk
    // order.
    const Ran run = Quelvane({"cutoff", "--json", library_.native()});
    EXPECT_EQ(run.status, 1);  // broken files among them
    const auto lines = Lines(run.out);
    const auto walked = Walked();
    ASSERT_EQ(lines.size(), walked.size()) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string path = (library_ / walked[i]).native();
        const auto object = nlohmann::json::parse(lines[i]);
        // A null report marks a file that was refused outright.
        if (object["report"].is_null()) {
            // Bytes that are no audio: refused, never reported from false frames.
            EXPECT_EQ(object["error"], "not an audio file FFmpeg or libmad can read") << path;
            continue;
        }
        // A path that is not valid UTF-8 has no UTF-16 form to hand RunCutoff, so the fixture it
        // was copied from gives the expected report.
        auto wide = Utf8ToUtf16(path);
        if (!wide) {
            // A Latin-1 name is read like any other, and shown with U+FFFD.
            EXPECT_EQ(object["file"], (library_ / "broken/bad\xEF\xBF\xBD.mp3").native());
            wide = U16(Fixture("noise44_lp11.mp3"));
        } else {
            EXPECT_EQ(object["file"], path);
        }
        // Runs the library in-process on the same file, so every value in the tool's JSON is
        // checked against it.
        const CutoffOutcome library = RunCutoff(*wide);
        EXPECT_EQ(object["report"].get<std::vector<int32_t>>(),
                  std::vector<int32_t>(library.report.begin(), library.report.end()))
            << path;
        EXPECT_EQ(object["result"], library.result()) << path;
        // Complete means the library did not fail and counted at least one frame.
        EXPECT_EQ(object["complete"], !library.failed && library.report[0] != 0) << path;
        EXPECT_EQ(object["frames"], library.report[0]) << path;
        // Only the truncated file may be flagged as damaged.
        EXPECT_EQ(object["damaged"], walked[i] == "broken/truncated.mp3") << path;
    }
    // Every error of the JSON is also on stderr, one line per file, and so
    // is the damage of a file cut short.
    EXPECT_EQ(Lines(run.err),
              (std::vector<std::string>{
                  "quelvane: " + (library_ / "broken/empty.mp3").native() +
                      ": not an audio file FFmpeg or libmad can read",
                  "quelvane: " + (library_ / "broken/text.mp3").native() +
                      ": not an audio file FFmpeg or libmad can read",
                  "quelvane: " + (library_ / "broken/truncated.mp3").native() +
                      ": damaged: 351 bytes after the last frame; first at byte 36,361 after 58 frames",
              }));
}

TEST_F(InstalledTool, CsvHasAHeaderAndOneRowPerFileWithTheJsonsValues)
{
    // Rock holds two audio files and 中文 one, so the CSV has a header and three rows, and the JSON
    // has three lines.
    const Ran csv = Quelvane({"cutoff", "--csv", (library_ / "Rock").native(), (library_ / "中文").native()});
    const Ran json = Quelvane({"cutoff", "--json", (library_ / "Rock").native(), (library_ / "中文").native()});
    EXPECT_EQ(csv.status, 0) << csv.err;
    const auto rows = Lines(csv.out);
    const auto objects = Lines(json.out);
    ASSERT_EQ(rows.size(), 4u) << csv.out;
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(rows[0].rfind("file,format,codec,lossless,", 0), 0u);
    // Splits at every comma with no quoting, which works as long as no field of these files
    // contains a comma.
    const auto fields = [](const std::string& row) {
        std::vector<std::string> out(1);
        for (char c : row) {
            if (c == ',') out.emplace_back();
            else out.back() += c;
        }
        return out;
    };
    const auto header = fields(rows[0]);
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto object = nlohmann::json::parse(objects[i]);
        const auto row = fields(rows[i + 1]);
        ASSERT_EQ(row.size(), header.size()) << rows[i + 1];
        // Looks up a column by its header name, so the check does not depend on column order.
        const auto column = [&](const std::string& name) {
            return row[static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin())];
        };
        EXPECT_EQ(column("file"), object["file"].get<std::string>());
        EXPECT_EQ(column("format"), object["format"].get<std::string>());
        EXPECT_EQ(column("bandwidth_hz"), std::to_string(object["bandwidthHz"].get<int>()));
        EXPECT_EQ(column("verdict"), object["verdict"].get<std::string>());
        EXPECT_EQ(column("frames"), std::to_string(object["frames"].get<int>()));
        // The count_20000 column must equal element 18 of the report.
        EXPECT_EQ(column("count_20000"), std::to_string(object["report"][18].get<int>()));
    }
}

TEST_F(InstalledTool, TheNumberOfJobsDoesNotChangeTheOutput)
{
    // Each format runs with one job and with two over the library and a missing file. Status,
    // stdout and stderr must match byte for byte, so the results come out in the same order either
    // way.
    for (const char* format : {"--json", "--csv", "--quiet"}) {
        const Ran one = Quelvane({"cutoff", format, "--jobs", "1", library_.native(), "/no/such/file.mp3"});
        const Ran two = Quelvane({"cutoff", format, "--jobs", "2", library_.native(), "/no/such/file.mp3"});
        EXPECT_EQ(one.status, 1);
        EXPECT_EQ(two.status, one.status) << format;
        EXPECT_EQ(two.out, one.out) << format;
        EXPECT_EQ(two.err, one.err) << format;
        EXPECT_FALSE(one.out.empty());
    }
    // The pictures go to separate fresh folders. Only line counts are compared, because the output
    // lines name their own output folder.
    const Ran one = Quelvane({"picture", "--classic", "--jobs", "1", "-o", OutFolder("jobs1").native(), library_.native()});
    const Ran two = Quelvane({"picture", "--classic", "--jobs", "2", "-o", OutFolder("jobs2").native(), library_.native()});
    EXPECT_EQ(two.status, one.status);
    EXPECT_EQ(Lines(two.err).size(), Lines(one.err).size());
    EXPECT_EQ(Lines(two.out).size(), Lines(one.out).size());
    // Each picture must be identical byte for byte whichever job count drew it.
    for (const char* name : {"01 Ünïcödé.jpg", "歌曲.jpg", "track.jpg", "b.jpg"}) {
        EXPECT_EQ(ReadFile(root_ / "jobs1" / name), ReadFile(root_ / "jobs2" / name)) << name;
    }
}

TEST_F(InstalledTool, ExitStatusTellsSuccessFailureAndWrongUsage)
{
    const std::string good = Fixture("noise44_lp16.mp3").native();
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 0 is success, 1 a file that failed or a folder with no audio, and 2 wrong usage: an
    // unknown command or option, a bad number, --json with --csv, two files for frames, one -o
    // picture for two files, or --jpeg with a .png name. An -o name with an invalid byte is
    // accepted.
    const std::vector<Case> cases = {
        {{"cutoff", good}, 0},
        {{"cutoff", good, "/no/such/file.mp3"}, 1},
        {{"cutoff", Fixture("empty.mp3").native()}, 1},
        {{"cutoff", (root_ / "no-audio-here").native()}, 1},
        {{"frames", good}, 0},
        {{"frames", "/no/such/file.mp3"}, 1},
        {{"picture", good, "-o", (root_ / "exit.jpg").native()}, 0},
        {{"--help"}, 0},
        {{"cutoff", "--help"}, 0},
        {{"--version"}, 0},
        {{}, 2},
        {{"convert", good}, 2},
        {{"cutoff"}, 2},
        {{"cutoff", "--bogus", good}, 2},
        {{"cutoff", "--jobs", "0", good}, 2},
        {{"cutoff", "--jobs", "many", good}, 2},
        {{"cutoff", "--json", "--csv", good}, 2},
        {{"frames", good, good}, 2},
        {{"picture", "--classic", "--max", "-1", good}, 2},
        {{"picture", "--classic", "--first", "x", good}, 2},
        {{"picture", "--first", "3", good}, 2},  // a window of frames is the classic picture's
        {{"picture", good, good, "-o", (root_ / "one-file.jpg").native()}, 2},
        {{"picture", good, "-o", (root_ / "bad\xFF.jpg").native()}, 0},
        {{"picture", good, "-o", (root_ / "x.png").native(), "--jpeg"}, 2},
        {{"cutof", good}, 2},
    };
    // The empty folder is made after the cases are listed and before any of them runs.
    fs::create_directories(root_ / "no-audio-here");
    for (const Case& c : cases) {
        const Ran run = Quelvane(c.arguments);
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        EXPECT_EQ(run.status, c.status) << "quelvane" << shown << "\n" << run.err;
        // Every usage error must explain itself on stderr.
        if (c.status == 2) {
            EXPECT_FALSE(run.err.empty()) << shown;
        }
    }
}

TEST_F(InstalledTool, AFileThatFailsPartWayIsReportedAsIncomplete)
{
    // Layer II frames, then Layer III frames whose decoder buffer is refused.
    const std::vector<std::string> refuse = {"LD_PRELOAD=" QUELVANE_REFUSE_LAYER3_BUFFER};
    const std::string file = Fixture("layer2_then_3.mp3").native();
    const std::string good = Fixture("noise44_l2.mp2").native();  // no Layer III frame: not refused
    // Counted without the preload from the pure Layer II fixture; the mixed file must stop after
    // the same number of frames.
    const int32_t layer2Frames = RunCutoff(U16(Fixture("noise44_l2.mp2"))).report[0];

    // The failing file comes first, to show that the run goes on to the next file.
    const Ran json = Quelvane({"cutoff", "--json", file, good}, refuse);
    EXPECT_EQ(json.status, 1);
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    const auto object = nlohmann::json::parse(lines[0]);
    // Stopping part-way gives result 1 and complete false, yet the frames before the stop are
    // still counted and still get a verdict.
    EXPECT_EQ(object["complete"], false);
    EXPECT_EQ(object["result"], 1);
    EXPECT_EQ(object["frames"], layer2Frames);
    EXPECT_EQ(object["report"][0], layer2Frames);
    EXPECT_FALSE(object["verdict"].is_null());
    EXPECT_EQ(nlohmann::json::parse(lines[1])["error"], nullptr);  // the next file is still analysed
    const std::string stopped = "decoding stopped after " + std::to_string(layer2Frames) + " frames";
    // Stderr carries exactly one line, naming the file and the frame count at which decoding
    // stopped.
    EXPECT_EQ(Lines(json.err), (std::vector<std::string>{"quelvane: " + file + ": " + stopped}));

    const Ran table = Quelvane({"cutoff", file}, refuse);
    // The default table marks the file as incomplete after its name.
    EXPECT_TRUE(Contains(table.out, file + "  (incomplete)\n")) << table.out;

    const Ran frames = Quelvane({"frames", file}, refuse);
    EXPECT_EQ(frames.status, 1);
    // One row per decoded frame, plus the header.
    EXPECT_EQ(Lines(frames.out).size(), size_t(layer2Frames) + 1);  // with the header
    EXPECT_TRUE(Contains(frames.err, stopped)) << frames.err;

    const fs::path out = OutFolder("incomplete");
    const Ran picture = Quelvane({"picture", "--classic", file, "-o", out.native()}, refuse);
    EXPECT_EQ(picture.status, 1);
    EXPECT_TRUE(Contains(picture.err, stopped + ": the picture shows the frames before it")) << picture.err;
    // The picture has one column per Layer II frame plus 50, and 512 rows.
    EXPECT_EQ(PictureSize(out / "layer2_then_3.jpg"), std::make_pair(layer2Frames + 50, 512));
}

TEST_F(InstalledTool, FramesListsEveryDecodedFrameAsTheLibraryDoes)
{
    const fs::path file = library_ / "中文/歌曲.mp3";
    std::vector<FrameCutoff> expected;
    // The library's frame callback collects the expected frames.
    RunCutoff(U16(file), [&](const FrameCutoff& frame) { expected.push_back(frame); });

    const Ran json = Quelvane({"frames", "--json", file.native()});
    EXPECT_EQ(json.status, 0) << json.err;
    const auto lines = Lines(json.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto object = nlohmann::json::parse(lines[i]);
        EXPECT_EQ(object["frame"], expected[i].frameNumber);
        // Frames are numbered from 1 in decoding order.
        EXPECT_EQ(object["frame"], int(i) + 1);
        EXPECT_DOUBLE_EQ(object["time"].get<double>(), expected[i].startSeconds);
        EXPECT_EQ(object["fftLength"], expected[i].fftLength);
        EXPECT_EQ(object["cutoffHz"], expected[i].cutoffHz);
    }

    const Ran table = Quelvane({"frames", file.native()});
    const auto rows = Lines(table.out);
    ASSERT_EQ(rows.size(), expected.size() + 1);
    EXPECT_EQ(rows[0], " frame        time   fft  cutoff_hz");
    // The second frame's row shows that it starts 26 ms in, with a transform length of 1024.
    EXPECT_TRUE(Contains(rows[2], "     2    0:00.026  1024  ")) << rows[2];

    // Other formats have no MPEG frames to list: they are refused, named.
    const Ran csv = Quelvane({"frames", "--csv", Fixture("empty.mp3").native()});
    EXPECT_EQ(csv.out, "");
    EXPECT_EQ(csv.status, 1);
    // A FLAC file decodes but has no MPEG frames, and the error names its format.
    const Ran flac = Quelvane({"frames", Fixture("analysis/lossy_mp3_128.flac").native()});
    EXPECT_EQ(flac.status, 1);
    EXPECT_TRUE(Contains(flac.err, "frames lists the frames of MPEG audio, and this is FLAC")) << flac.err;
}

TEST_F(InstalledTool, PicturesOfNonAsciiNamesGoNextToTheirFilesOrIntoAFolder)
{
    // Working on copies keeps pictures out of the shared library folder.
    const fs::path copy = OutFolder("beside");
    fs::copy(library_ / "中文", copy / "中文", fs::copy_options::recursive);
    fs::copy(library_ / "emoji 🎵", copy / "emoji 🎵", fs::copy_options::recursive);
    // Without -o, each picture goes beside its file with the same stem and a .jpg extension.
    const Ran beside = Quelvane({"picture", "--classic", copy.native()});
    EXPECT_EQ(beside.status, 0) << beside.err;
    const int32_t frames = RunCutoff(U16(library_ / "中文/歌曲.mp3")).report[0];
    EXPECT_EQ(PictureSize(copy / "中文/歌曲.jpg"), std::make_pair(frames + 50, 512));
    EXPECT_GT(PictureSize(copy / "emoji 🎵/track.jpg").first, 50);
    // One line per picture, in path byte order, giving the input, the output and the column count.
    EXPECT_EQ(Lines(beside.out), (std::vector<std::string>{
                                     (copy / "emoji 🎵/track.mp2").native() + " -> " +
                                         (copy / "emoji 🎵/track.jpg").native() + " (115 columns)",
                                     (copy / "中文/歌曲.mp3").native() + " -> " + (copy / "中文/歌曲.jpg").native() +
                                         " (" + std::to_string(frames) + " columns)",
                                 }));

    // When -o names a folder, pictures keep the layout beneath the folder given, so Ärger under
    // Rock stays a subfolder.
    const fs::path into = OutFolder("Bilder ✓");
    const Ran run = Quelvane({"picture", "--classic", (library_ / "Rock").native(), "-o", into.native()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(into / "Ärger/01 Ünïcödé.jpg"));
    EXPECT_TRUE(fs::exists(into / "b.jpg"));
}

TEST_F(InstalledTool, PictureOptionsChooseTheWindowTheFormatAndTheName)
{
    const std::string file = Fixture("noise44_lp16.mp3").native();
    const fs::path out = OutFolder("options");
    struct Case {
        std::vector<std::string> options;
        fs::path picture;
        std::pair<int, int> size;
    };
    // Sizes for a file of 117 frames: all frames; a window of --max 20 starting at frame 10; and
    // --first 100, which leaves 117 - 100 + 1 = 18 frames, so --first counts from 1. With --png
    // and a folder, the picture is named after the input's stem.
    const std::vector<Case> cases = {
        {{"-o", (out / "all.jpg").native()}, out / "all.jpg", {117 + 50, 512}},
        {{"-o", (out / "window.jpg").native(), "--first", "10", "--max", "20"}, out / "window.jpg", {20 + 50, 512}},
        {{"-o", (out / "tail.jpg").native(), "--first", "100"}, out / "tail.jpg", {18 + 50, 512}},
        {{"-o", out.native(), "--png"}, out / "noise44_lp16.png", {117 + 50, 512}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"picture", "--classic", file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Ran run = Quelvane(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(PictureSize(c.picture), c.size) << c.picture;
    }

    // A window that starts after the last frame draws nothing: an error,
    // and no picture.
    const Ran none = Quelvane({"picture", "--classic", file, "-o", (out / "none.jpg").native(), "--first", "1000"});
    // --first 1000 lies past the last frame, 117.
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(Contains(none.err, "the window starts after the last frame (117)")) << none.err;
    EXPECT_FALSE(fs::exists(out / "none.jpg"));

    // Two files whose pictures would share one name: the second is refused
    // rather than written over the first.
    const fs::path twins = OutFolder("twins");
    // Two inputs with the same stem would map to one picture name.
    fs::copy_file(file, twins / "01. Intro.mp3");
    fs::copy_file(file, twins / "01. Intro.mp2");
    const Ran clash = Quelvane({"picture", "--classic", twins.native(), "-o", out.native()});
    // The error names the .mp3 copy, so the .mp2 copy, which sorts first, got the picture and the
    // single stdout line.
    EXPECT_EQ(clash.status, 1);
    EXPECT_TRUE(Contains(clash.err, "01. Intro.mp3: its picture would take the name " +
                                        (out / "01. Intro.jpg").native()))
        << clash.err;
    EXPECT_EQ(Lines(clash.out).size(), 1u);
}

TEST_F(InstalledTool, APictureThatCannotBeSavedWhereAskedGoesNowhereElse)
{
    const fs::path folder = OutFolder("unsaved");
    // An input in the folder, and an -o path whose folders do not exist.
    const fs::path near = folder / "song.mp3";
    fs::copy_file(Fixture("noise44_lp16.mp3"), near);
    const std::string missing = (folder / "no/such/folder/x.jpg").native();

    // Saving must fail with the system's error text, writing nothing to stdout and nothing beside
    // the input.
    const Ran run = Quelvane({"picture", near.native(), "-o", missing});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Lines(run.err), (std::vector<std::string>{"quelvane: " + near.native() +
                                                       ": cannot save the picture as " + missing +
                                                       ": No such file or directory"}));
    EXPECT_EQ(run.out, "");
    // Nothing next to the input either.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(InstalledTool, APictureTooWideForJpegIsNotSilentlyLost)
{
    // 65,451 silent Layer I frames (48 kHz, 32 kbps, mono: 32 bytes each):
    // one column more than JPEG holds beside the scale band.
    const fs::path file = root_ / "long.mp1";
    {
        // The enclosing block closes the stream, so every frame is on disk before the tool reads
        // it.
        std::ofstream out(file, std::ios::binary);
        const std::string frame = std::string("\xFF\xFF\x14\xC0", 4) + std::string(28, '\0');
        // Each frame is four header bytes followed by 28 zero bytes, the 32 bytes the comment
        // gives.
        for (int i = 0; i < 65'451; ++i) out << frame;
    }
    const fs::path out = OutFolder("wide");
    // Saving as JPEG into a folder is refused, with advice naming --png and the largest --max that
    // fits, and no file is left behind.
    const Ran jpeg = Quelvane({"picture", "--classic", file.native(), "-o", out.native()});
    EXPECT_EQ(jpeg.status, 1);
    EXPECT_TRUE(Contains(jpeg.err, "wider than JPEG holds")) << jpeg.err;
    EXPECT_TRUE(Contains(jpeg.err, "--png")) << jpeg.err;
    EXPECT_TRUE(Contains(jpeg.err, "--max 65450")) << jpeg.err;
    EXPECT_TRUE(fs::is_empty(out));

    const Ran limited = Quelvane({"picture", "--classic", file.native(), "-o", out.native(), "--max", "65450"});
    EXPECT_EQ(limited.status, 0) << limited.err;
    // 65,450 frames plus the 50 columns make 65,500, the widest JPEG the test expects to be
    // written.
    EXPECT_EQ(PictureSize(out / "long.jpg"), std::make_pair(65'500, 512));

    const Ran png = Quelvane({"picture", "--classic", file.native(), "-o", out.native(), "--png"});
    EXPECT_EQ(png.status, 0) << png.err;
    // PNG takes all 65,451 frames plus the 50 columns.
    EXPECT_EQ(PictureSize(out / "long.png"), std::make_pair(65'501, 512));
}

TEST_F(InstalledTool, TheProgressLineShowsOnlyOnATerminal)
{
    const std::string folder = (library_ / "Rock").native();
    // Not a terminal: stderr stays empty for a good batch.
    const Ran piped = Quelvane({"cutoff", "--json", folder});
    EXPECT_EQ(piped.err, "");

    // `script` runs the tool on a terminal of its own and copies what shows.
    const auto onTerminal = [&](const std::string& options) {
        // The tool and folder paths are quoted for the shell that script starts. script -q keeps
        // its own messages out, -e passes on the command's exit status, -c gives the command, and
        // /dev/null takes the typescript.
        const std::string command = "'" + tool.native() + "' cutoff --json " + options + " '" + folder + "'";
        return RunProgram({"script", "-qec", command, "/dev/null"});
    };
    const Ran shown = onTerminal("");
    EXPECT_EQ(shown.status, 0) << shown.err;
    // On a terminal, a progress line counts files out of the two in Rock and shows the time left.
    EXPECT_TRUE(Contains(shown.out, "/2 files, ")) << shown.out;
    EXPECT_TRUE(Contains(shown.out, " left  ")) << shown.out;

    const Ran quiet = onTerminal("--quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_FALSE(Contains(quiet.out, " files, ")) << quiet.out;
    // --quiet removes the progress line but not the JSON.
    EXPECT_TRUE(Contains(quiet.out, "\"bandwidthClass\":\"full\"")) << quiet.out;
}

TEST_F(InstalledTool, HelpWithExamplesForEveryCommandAndVersion)
{
    // Each command's help contains examples of that command, and asking for help exits with 0.
    for (const char* command : {"cutoff", "frames", "picture"}) {
        const Ran run = Quelvane({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(Contains(run.out, "Examples:\n  quelvane " + std::string(command))) << run.out;
    }
    const Ran version = Quelvane({"--version"});
    EXPECT_EQ(version.out, "quelvane 0.1.0\n");
}

TEST_F(InstalledTool, TheLibraryHeaderAndManPageAreInstalledForHosts)
{
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1/quelvane.1"));
    // Both lib/pkgconfig and the install's own library folder are searched, since the two can
    // differ.
    const std::string pkgConfigPath = "PKG_CONFIG_PATH=" + (prefix / "lib/pkgconfig").native() + ":" +
                                      (prefix / QUELVANE_INSTALL_LIBDIR / "pkgconfig").native();
    const fs::path host = root_ / "host";
    // A C11 host is compiled, with warnings as errors, against the installed header and library as
    // pkg-config describes them.
    const Ran build = RunProgram({"sh", "-c",
                                  "cc -std=c11 -Wall -Werror -o '" + host.native() + "' '" +
                                      QUELVANE_LIBRARY_CHECK_SOURCE + "' $(pkg-config --cflags --libs quelvane)"},
                                 {pkgConfigPath});
    ASSERT_EQ(build.status, 0) << build.err;
    // The host runs as built, without LD_LIBRARY_PATH.
    const fs::path file = Fixture("music44_lp17.mp3");
    // env -u removes LD_LIBRARY_PATH, so the host must find the installed library by itself.
    const Ran hostRun = RunProgram({"env", "-u", "LD_LIBRARY_PATH", host.native(), file.native()});
    ASSERT_EQ(hostRun.status, 0) << hostRun.err;
    const auto object = nlohmann::json::parse(Quelvane({"cutoff", "--json", file.native()}).out);
    // The host's stdout must be the result code followed by every report value, as the tool's JSON
    // gives them.
    std::string expected = std::to_string(object["result"].get<int>());
    for (int value : object["report"]) expected += " " + std::to_string(value);
    EXPECT_EQ(hostRun.out, expected + "\n");
}

}  // namespace
}  // namespace quelvane
