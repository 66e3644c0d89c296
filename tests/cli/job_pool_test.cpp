// Results of parallel work come back in the order of the files.
#include "job_pool.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace quelvane::cli {
namespace {

using namespace std::chrono_literals;

TEST(RunInOrder, DeliversInOrderWhateverFinishesFirst)
{
    // Covers a single worker, fewer workers than items, and more workers than needed for 12 items.
    for (unsigned jobs : {1u, 2u, 3u, 8u}) {
        std::vector<size_t> delivered;
        // Early items take longest, so later ones finish first.
        RunInOrder<size_t>(
            12, jobs,
            [](size_t i) {
                // Item 0 sleeps 12 ms and item 11 sleeps 1 ms, so with several workers the later
                // items tend to finish first.
                std::this_thread::sleep_for(std::chrono::milliseconds(12 - i));
                return i * 10;
            },
            [&](size_t i, size_t& result) {
                EXPECT_EQ(result, i * 10);
                delivered.push_back(i);
            });
        std::vector<size_t> expected(12);
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
        EXPECT_EQ(delivered, expected) << jobs << " jobs";
    }
}

TEST(RunInOrder, RunsTheJobsAtTheSameTime)
{
    // Two items that each wait for the other to have started can only both
    // finish when they run at once.
    std::atomic<int> started{0};
    size_t delivered = 0;
    RunInOrder<int>(
        2, 2,
        [&](size_t) {
            // Each worker counts itself in, then spins until both have started. The ten-second
            // limit turns a pool that runs items one at a time into a failed EXPECT instead of a
            // hang.
            ++started;
            const auto give_up = std::chrono::steady_clock::now() + 10s;
            while (started < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            return started.load();
        },
        [&](size_t, int& seen) {
            EXPECT_EQ(seen, 2);
            ++delivered;
        });
    EXPECT_EQ(delivered, 2u);
}

TEST(RunInOrder, CallsWaitingWhileItWaits)
{
    int waits = 0;
    RunInOrder<int>(
        1, 1,
        [](size_t) {
            std::this_thread::sleep_for(100ms);
            return 0;
        },
        [](size_t, int&) {}, [&] { ++waits; }, 10ms);
    EXPECT_GE(waits, 3);
}

TEST(RunInOrder, RethrowsAWorkersExceptionInItsTurn)
{
    std::vector<size_t> delivered;
    EXPECT_THROW(RunInOrder<size_t>(
                     5, 2,
                     [](size_t i) -> size_t {
                         // Items 0 and 1 are delivered before the exception surfaces. Nothing
                         // after item 2 is delivered, even if it has already finished.
                         if (i == 2) throw std::runtime_error("item 2");
                         return i;
                     },
                     [&](size_t i, size_t&) { delivered.push_back(i); }),
                 std::runtime_error);
    EXPECT_EQ(delivered, (std::vector<size_t>{0, 1}));
}

TEST(RunInOrder, NothingToDo)
{
    bool called = false;
    RunInOrder<int>(
        0, 4, [&](size_t) { called = true; return 0; }, [&](size_t, int&) { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quelvane::cli
