// ParallelWork.hpp - spreading independent pieces of store work over a few threads of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace postlark {

/// Runs work(0) ... work(count - 1) on threads started for the call (for CPU-bound work one per
/// core, at most eight; for work that mostly waits for file reads two per core, at most sixteen),
/// never on the shared task pool, whose threads may be the very ones waiting for the store. Each
/// index runs exactly once; the call returns when all have run. `work` must not throw. When no
/// thread can be started, the caller's thread does all the work.
struct ParallelWork {
    enum class Load { cpu, io };

    template <class Work>
    static void forEach(std::size_t count, const Work& work, std::size_t minimumPerThread = 128,
                        Load load = Load::cpu) {
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t limit =
            load == Load::io ? std::min<std::size_t>(2 * cores, 16) : std::min<std::size_t>(cores, 8);
        const std::size_t threads =
            std::min<std::size_t>(limit, count / std::max<std::size_t>(minimumPerThread, 1));
        std::atomic<std::size_t> next{0};
        auto run = [&] {
            for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                work(i);
        };
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(run);
            } catch (const std::system_error&) {
                break; // no more threads: the others share the work
            }
        }
        run();
        for (std::thread& helper : helpers)
            helper.join();
    }

    /// The items for which `keep` holds, in their order, evaluated as `forEach` runs work. `keep`
    /// may throw: the first failure is rethrown once every item has run.
    template <class Item, class Keep>
    static std::vector<Item> select(const std::vector<Item>& items, const Keep& keep,
                                    std::size_t minimumPerThread = 128, Load load = Load::cpu) {
        std::vector<char> kept(items.size(), 0);
        std::exception_ptr failure;
        std::once_flag failed;
        forEach(
            items.size(),
            [&](std::size_t i) {
                try {
                    kept[i] = keep(items[i]) ? 1 : 0;
                } catch (...) {
                    std::call_once(failed, [&] { failure = std::current_exception(); });
                }
            },
            minimumPerThread, load);
        if (failure)
            std::rethrow_exception(failure);
        std::vector<Item> result;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (kept[i])
                result.push_back(items[i]);
        return result;
    }
};

} // namespace postlark
