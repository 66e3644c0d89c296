#include "picture/column_store.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace quelvane {
namespace {

// A column whose every entry tells which column it is.
SpectrumColumn NumberedColumn(uint32_t number)
{
    SpectrumColumn column;
    for (size_t k = 0; k < column.size(); ++k) column[k] = (number << 9) | static_cast<uint32_t>(k);
    return column;
}

TEST(ColumnStore, StartsEmpty)
{
    const ColumnStore store;
    EXPECT_EQ(store.size(), 0u);
}

TEST(ColumnStore, KeepsCopiesInTheOrderOfAppending)
{
    ColumnStore store;
    SpectrumColumn buffer;

    // Enough columns for several reallocations; the caller's buffer is
    // reused for every column, as the frame loop does.
    constexpr uint32_t count = 1000;
    for (uint32_t i = 0; i < count; ++i) {
        buffer = NumberedColumn(i);
        ASSERT_TRUE(store.append(buffer));
    }
    buffer.fill(0);

    ASSERT_EQ(store.size(), count);
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(store.columnAt(i), NumberedColumn(i)) << "column " << i;
}

TEST(ColumnStore, ReleaseEmptiesTheStoreAndItCanBeFilledAgain)
{
    ColumnStore store;
    for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(store.append(NumberedColumn(i)));

    store.release();
    EXPECT_EQ(store.size(), 0u);
    store.release();  // releasing an empty store is harmless
    EXPECT_EQ(store.size(), 0u);

    ASSERT_TRUE(store.append(NumberedColumn(7)));
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.columnAt(0), NumberedColumn(7));
}

// Fills a store under a tight address-space limit until it cannot grow.
// Runs in a child process so the limit stays there; exits with 0 only when
// the failing append returned false and left every column in place.
[[noreturn]] void FillUntilMemoryRunsOut()
{
    const size_t used = testing::AddressSpaceBytes();
    if (used == 0) std::_Exit(2);
    const rlimit limit{used + (64u << 20), used + (64u << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);

    ColumnStore store;
    uint32_t appended = 0;
    while (store.append(NumberedColumn(appended))) {
        ++appended;
        if (appended > 1'000'000) std::_Exit(4);  // the limit did not bite
    }
    if (appended == 0 || store.size() != appended) std::_Exit(5);
    for (uint32_t i = 0; i < appended; ++i) {
        if (store.columnAt(i) != NumberedColumn(i)) std::_Exit(6);
    }
    store.release();
    std::_Exit(0);
}

TEST(ColumnStoreDeathTest, ExhaustedMemoryMakesAppendFailWithTheStoreUnchanged)
{
    // A sanitizer's shadow memory does not fit under an address-space limit
    // (scripts/sanitize.sh sets QUELVANE_SANITIZER).
    if (std::getenv("QUELVANE_SANITIZER") != nullptr) GTEST_SKIP() << "no address-space limit under a sanitizer";
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(FillUntilMemoryRunsOut(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quelvane
