// The library database's API as any writer uses it: a new file is made and
// migrated, stored files are found by their bytes, the bandwidth track and
// the indexed columns come from the record, and gone means "below a root
// and not seen", byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "database/library_database.h"

namespace quelvane::cli {
namespace {

namespace fs = std::filesystem;

struct TemporaryDatabase {
    fs::path folder = fs::temp_directory_path() / ("quelvane-library-test-" + std::to_string(::getpid()));
    std::string path = (folder / "library.sqlite").native();
    TemporaryDatabase()
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    ~TemporaryDatabase() { fs::remove_all(folder); }
};

std::string Record(const std::string& file, const char* verdict, int bandwidth)
{
    return R"({"file":")" + file + R"(","codec":"mp3","sampleRate":44100,"bandwidthHz":)" + std::to_string(bandwidth) +
           R"(,"verdict":")" + verdict + R"(","bandwidthTrack":[[0,2,16000],[2,4,null]]})";
}

int64_t Count(LibraryDatabase& library, const std::string& sql)
{
    Statement count(library.connection(), sql);
    return count.ok() && count.step() == SQLITE_ROW ? count.integer(0) : -1;
}

TEST(LibraryDatabase, StoresFindsAndReplacesByThePathsBytes)
{
    TemporaryDatabase temporary;
    LibraryOutcome outcome;
    auto library = OpenLibrary(temporary.path, LibraryAccess::write, outcome);
    ASSERT_TRUE(library) << outcome.message;
    EXPECT_EQ(library->schemaVersion(), librarySchemaVersion);
    const auto scan = library->beginScan();
    ASSERT_TRUE(scan);

    const std::string latin1 = "/music/caf\xe9.mp3";
    ASSERT_EQ(library->begin(), LibraryFailure::none);
    ASSERT_EQ(library->store({{latin1, 100, 5}, 7, Record("/music/caf\xef\xbf\xbd.mp3", "suspect", 16000), "PNG"}, *scan),
              LibraryFailure::none);
    ASSERT_EQ(library->commit(), LibraryFailure::none);

    auto known = library->lookup(latin1);
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->matches({latin1, 100, 5}, 7));
    EXPECT_FALSE(known->matches({latin1, 100, 6}, 7));
    EXPECT_FALSE(known->matches({latin1, 101, 5}, 7));
    EXPECT_FALSE(known->matches({latin1, 100, 5}, 8));
    EXPECT_FALSE(library->lookup("/music/caf\xc3\xa9.mp3"));  // the UTF-8 spelling is another name
    EXPECT_EQ(library->thumbnail(known->id), "PNG");
    EXPECT_EQ(Count(*library, "SELECT bandwidth_hz FROM files WHERE verdict = 'suspect' AND codec = 'mp3'"), 16000);
    EXPECT_EQ(Count(*library, "SELECT count(*) FROM bandwidth_track"), 2);

    // Stored again: one row, its new record and track, no thumbnail.
    ASSERT_EQ(library->begin(), LibraryFailure::none);
    ASSERT_EQ(library->store({{latin1, 200, 9}, 7, Record("x", "no evidence", 20000), ""}, *scan), LibraryFailure::none);
    ASSERT_EQ(library->commit(), LibraryFailure::none);
    EXPECT_EQ(Count(*library, "SELECT count(*) FROM files"), 1);
    EXPECT_EQ(Count(*library, "SELECT bandwidth_hz FROM files"), 20000);
    EXPECT_EQ(Count(*library, "SELECT count(*) FROM bandwidth_track"), 2);
    EXPECT_EQ(library->thumbnail(known->id), "");

    // A record that is not JSON is refused, and nothing of it is kept.
    ASSERT_EQ(library->begin(), LibraryFailure::none);
    EXPECT_NE(library->store({{"/music/bad.mp3", 1, 1}, 7, "{not json", ""}, *scan), LibraryFailure::none);
    library->rollback();
    EXPECT_FALSE(library->lookup("/music/bad.mp3"));
}

TEST(LibraryDatabase, MarksGoneWhatLiesBelowARootAndWasNotSeen)
{
    const struct {
        const char* path;
        bool seen;
        bool gone;
    } cases[] = {
        {"/music/A/x.mp3", false, true},
        {"/music/A/sub/y.mp3", false, true},
        {"/music/A/z.mp3", true, false},    // seen by this scan
        {"/music/AB/x.mp3", false, false},  // shares the root's letters, not its folder
        {"/music/B/x.mp3", false, false},   // not below the root
        {"/music/single.mp3", false, true}, // a root that is a file itself
    };
    TemporaryDatabase temporary;
    LibraryOutcome outcome;
    auto library = OpenLibrary(temporary.path, LibraryAccess::write, outcome);
    ASSERT_TRUE(library) << outcome.message;
    const auto first = library->beginScan();
    const auto second = library->beginScan();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(library->begin(), LibraryFailure::none);
    for (const auto& c : cases) {
        ASSERT_EQ(library->store({{c.path, 1, 1}, 1, Record(c.path, "no evidence", 1), ""}, c.seen ? *second : *first),
                  LibraryFailure::none);
    }
    const auto marked = library->markGone({"/music/A", "/music/single.mp3"}, *second);
    ASSERT_EQ(library->commit(), LibraryFailure::none);
    ASSERT_TRUE(marked);
    int expected = 0;
    for (const auto& c : cases) {
        const auto known = library->lookup(c.path);
        ASSERT_TRUE(known) << c.path;
        EXPECT_EQ(!known->present, c.gone) << c.path;
        expected += c.gone;
    }
    EXPECT_EQ(*marked, expected);
}

TEST(LibraryDatabase, ASecondWriterIsToldOrWaits)
{
    TemporaryDatabase temporary;
    LibraryOutcome outcome;
    auto first = OpenLibrary(temporary.path, LibraryAccess::write, outcome);
    ASSERT_TRUE(first);
    LibraryOutcome refused;
    EXPECT_FALSE(OpenLibrary(temporary.path, LibraryAccess::write, refused));
    EXPECT_EQ(refused.failure, LibraryFailure::anotherWriter);
    // Readers are never held back by the writer.
    LibraryOutcome read;
    EXPECT_TRUE(OpenLibrary(temporary.path, LibraryAccess::read, read)) << read.message;
    first.reset();
    EXPECT_TRUE(OpenLibrary(temporary.path, LibraryAccess::write, outcome));
}

}  // namespace
}  // namespace quelvane::cli
