// TaskPool.hpp - the shared task pool and the hand-off from event-loop threads to it.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <type_traits>
#include <utility>

namespace postlark {

/// The process-wide pool on which route handlers, agent tools and store calls run.
asio::thread_pool& sharedTaskPool();

/// Runs `work` on the shared task pool and resumes the awaiting coroutine on its own executor with
/// the result, or with the exception `work` threw. Event-loop threads use it so that store
/// operations never block them.
///
/// GCC 12 miscompiles a lambda with by-value captures that is created as a temporary inside a
/// co_await expression (it frees the captures twice), so the task is a named local here, and callers
/// should pass a named work object too: `auto work = [..] {..}; co_await offload(std::move(work));`.
template <class Work> asio::awaitable<std::invoke_result_t<Work>> offload(Work work) {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        auto task = [work = std::move(work)]() mutable -> asio::awaitable<void> {
            work();
            co_return;
        };
        co_await asio::co_spawn(sharedTaskPool(), std::move(task), asio::use_awaitable);
    } else {
        auto task = [work = std::move(work)]() mutable -> asio::awaitable<Result> { co_return work(); };
        co_return co_await asio::co_spawn(sharedTaskPool(), std::move(task), asio::use_awaitable);
    }
}

} // namespace postlark
