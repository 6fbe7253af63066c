// ParallelWork.hpp - spreading independent pieces of store work over a few helper threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace postlark {

/// Runs work(0) ... work(count - 1) on the calling thread and a few helpers (for CPU-bound work
/// one thread per core, at most eight; for work that mostly waits for file reads two per core, at
/// most sixteen). The helpers come from a pool of their own that lives as long as the process,
/// never the shared task pool, whose threads may be the very ones waiting for the store; starting
/// threads for every call cost more than a warm search itself. Each index runs exactly once; the
/// call returns when all have run. The caller never waits for a helper that has not started, so
/// calls may nest and run at once from any number of threads. `work` must not throw. When no
/// helper is free or can be started, the caller's thread does the work.
class ParallelWork {
public:
    enum class Load { cpu, io };

    template <class Work>
    static void forEach(std::size_t count, const Work& work, std::size_t minimumPerThread = 128,
                        Load load = Load::cpu) {
        const std::size_t threads = threadsFor(count, minimumPerThread, load);
        if (threads <= 1) {
            for (std::size_t i = 0; i < count; ++i)
                work(i);
            return;
        }
        run(count, threads - 1, &work,
            [](const void* context, std::size_t i) { (*static_cast<const Work*>(context))(i); });
    }

    /// As `forEach`, for `work` that may throw: the first failure is rethrown once every index has run.
    template <class Work>
    static void forEachRethrowing(std::size_t count, const Work& work, std::size_t minimumPerThread = 128,
                                  Load load = Load::cpu) {
        std::exception_ptr failure;
        std::once_flag failed;
        forEach(
            count,
            [&](std::size_t i) {
                try {
                    work(i);
                } catch (...) {
                    std::call_once(failed, [&] { failure = std::current_exception(); });
                }
            },
            minimumPerThread, load);
        if (failure)
            std::rethrow_exception(failure);
    }

    /// Decides the items from `begin` to `end` in chunks of `chunk` neighbours, spread as
    /// `forEachRethrowing` spreads work (at least `minimumPerThread` chunks a thread):
    /// `decide(first, count, kept)` sets `kept[0]` ... `kept[count - 1]` (0 or 1) for the items
    /// `first` ... `first + count - 1` and may throw, the first failure rethrown once every chunk has run. Then appends the kept
    /// items to `result`, in their order, while it holds fewer than `limit`.
    template <class Item, class Decide>
    static void selectInto(std::vector<Item>& result, const std::vector<Item>& items, std::size_t begin,
                           std::size_t end, std::size_t chunk, const Decide& decide, std::size_t limit,
                           std::size_t minimumPerThread = 1, Load load = Load::cpu) {
        std::vector<char> kept(end - begin, 0);
        forEachRethrowing((end - begin + chunk - 1) / chunk,
                          [&](std::size_t c) {
                              const std::size_t first = begin + c * chunk;
                              decide(first, std::min(chunk, end - first), kept.data() + (first - begin));
                          },
                          minimumPerThread, load);
        for (std::size_t i = begin; i < end && result.size() < limit; ++i)
            if (kept[i - begin])
                result.push_back(items[i]);
    }

    /// Hands back to the system the memory that helpers freed. They allocate in heaps of their own,
    /// which the allocator shrinks only from their top, so the buffers a load or a search over a large
    /// store freed would otherwise stay resident.
    static void releaseFreedMemory();
    /// `releaseFreedMemory` after a pass over `items` records, when the pass was long enough to be worth it.
    static void releaseFreedMemoryAfter(std::size_t items);

    /// Threads a call of `count` items would use, the caller's included.
    static std::size_t threadsFor(std::size_t count, std::size_t minimumPerThread, Load load) {
        const std::size_t limit = load == Load::io ? std::min<std::size_t>(2 * cores(), maximumThreads)
                                                   : std::min<std::size_t>(cores(), 8);
        return std::max<std::size_t>(
            1, std::min<std::size_t>(limit, count / std::max<std::size_t>(minimumPerThread, 1)));
    }

private:
    static constexpr std::size_t maximumThreads = 16;
    /// Passes over fewer records free too little to be worth a trim, which walks every heap.
    static constexpr std::size_t releaseAfterItems = 16384;

    static std::size_t cores() { return std::max(1u, std::thread::hardware_concurrency()); }

    using Call = void (*)(const void* context, std::size_t index);
    static void run(std::size_t count, std::size_t helpers, const void* context, Call call);
};

} // namespace postlark
