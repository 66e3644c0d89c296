// Runs the work on the files of a batch on several threads and hands the
// results back one by one in the order of the files, so that the output of a
// batch never depends on the number of jobs.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quelvane::cli {

// The number of jobs when none is asked for: one per core.
unsigned DefaultJobs();

// Calls work(i) for every i below `count` on `jobs` threads, and deliver(i,
// result) on the calling thread in increasing order of i, each as soon as it
// and all before it are done. While the calling thread waits, it calls
// `waiting` every `waitingEvery` (for a progress line). An exception thrown
// by work(i) is rethrown on the calling thread when i's turn comes; the
// other threads then stop taking new indices.
template <typename Result>
void RunInOrder(size_t count, unsigned jobs, const std::function<Result(size_t)>& work,
                const std::function<void(size_t, Result&)>& deliver, const std::function<void()>& waiting = {},
                std::chrono::milliseconds waitingEvery = std::chrono::milliseconds(200))
{
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};

    auto worker = [&] {
        for (size_t i = next++; i < count && !stop; i = next++) {
            Slot done;
            try {
                done.result.emplace(work(i));
            } catch (...) {
                done.error = std::current_exception();
            }
            done.done = true;
            {
                std::lock_guard lock(mutex);
                slots[i] = std::move(done);
            }
            ready.notify_one();
        }
    };

    std::vector<std::jthread> threads;
    const size_t threadCount = std::min<size_t>(std::max(jobs, 1u), count);
    for (size_t t = 0; t < threadCount; ++t) threads.emplace_back(worker);

    try {
        for (size_t i = 0; i < count; ++i) {
            Slot slot;
            {
                std::unique_lock lock(mutex);
                while (!slots[i].done) {
                    if (!ready.wait_for(lock, waitingEvery, [&] { return slots[i].done; }) && waiting) {
                        lock.unlock();
                        waiting();
                        lock.lock();
                    }
                }
                slot = std::move(slots[i]);
                slots[i] = Slot{};  // a delivered result holds no memory while the batch goes on
            }
            if (slot.error) std::rethrow_exception(slot.error);
            deliver(i, *slot.result);
        }
    } catch (...) {
        stop = true;
        throw;  // the threads are joined on the way out
    }
}

}  // namespace quelvane::cli
