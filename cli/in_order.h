// Running many files' jobs at once while their results come out as if they
// had run one after another: the time of a library run is mostly each
// file's flush, and the file system commits flushes that wait together.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace bigsub {

// Calls `work(i)` for every i below `count`, on up to `threads` threads at
// once, and `finish(i, result)` on the calling thread in the order of i, each
// as soon as its work and every earlier one's is done. One thread, or one
// item, runs everything here in order.
template <class Result, class Work, class Finish>
void run_in_order(std::size_t count, unsigned threads, Work work, Finish finish) {
    if (threads <= 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i) finish(i, work(i));
        return;
    }
    std::vector<std::optional<Result>> results(count);
    std::mutex lock;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            Result result = work(i);
            {
                const std::lock_guard<std::mutex> hold(lock);
                results[i] = std::move(result);
            }
            ready.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const std::size_t started = std::min<std::size_t>(threads, count);
    pool.reserve(started);
    try {
        for (std::size_t t = 0; t < started; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had (a process limit): the ones there are do
        // the work, or this one alone.
        if (pool.empty()) {
            for (std::size_t i = 0; i < count; ++i) finish(i, work(i));
            return;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::unique_lock<std::mutex> hold(lock);
        ready.wait(hold, [&] { return results[i].has_value(); });
        Result result = std::move(*results[i]);
        results[i].reset();
        hold.unlock();
        finish(i, std::move(result));
    }
    for (std::thread& thread : pool) thread.join();
}

}  // namespace bigsub
