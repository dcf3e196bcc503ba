#include "platform/parallel_for.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/processors.h"

namespace tallyforge {
namespace {

// Arenas are costly to create; keep one per thread count for the life of the process.
tbb::task_arena& arenaFor(int threads) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    std::lock_guard lock(mutex);
    auto& arena = arenas[threads];
    if (!arena) {
        arena = std::make_unique<tbb::task_arena>(threads);
        arena->initialize();
    }
    return *arena;
}

}  // namespace

void parallelFor(std::int64_t count, const std::function<void(std::int64_t)>& body) {
    parallelFor(count, activeProcessorCount(), body);
}

void parallelFor(std::int64_t count, int threads, const std::function<void(std::int64_t)>& body) {
    parallelForWithSlots(count, threads, [&](std::int64_t i, int) { body(i); });
}

void parallelForWithSlots(std::int64_t count, int threads,
                          const std::function<void(std::int64_t index, int slot)>& body) {
    if (count <= 0) return;
    if (count == 1 || threads <= 1) {
        for (std::int64_t i = 0; i < count; ++i) body(i, 0);
        return;
    }
#if defined(__SANITIZE_THREAD__)
    // Debian's oneTBB is not instrumented, so ThreadSanitizer cannot see its task hand-off and
    // would report every body as racing with its caller. Plain threads keep its reports real.
    std::atomic<std::int64_t> next{0};
    const auto work = [&](int slot) {
        for (std::int64_t i = next++; i < count; i = next++) body(i, slot);
    };
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < std::min<std::int64_t>(threads, count); ++t) helpers.emplace_back(work, t);
        work(0);
    }
    return;
#endif
    const auto run = [&](const tbb::blocked_range<std::int64_t>& range) {
        // An arena of `threads` has exactly that many slots; a thread keeps its slot while inside.
        const int slot = tbb::this_task_arena::current_thread_index();
        for (std::int64_t i = range.begin(); i != range.end(); ++i) body(i, slot);
    };
    arenaFor(threads).execute([&] {
        if (count <= threads) {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1), run, tbb::static_partitioner());
        } else {
            tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, count, 1), run, tbb::simple_partitioner());
        }
    });
}

}  // namespace tallyforge
