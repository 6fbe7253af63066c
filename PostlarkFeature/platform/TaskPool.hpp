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
template <class Work> asio::awaitable<std::invoke_result_t<Work>> offload(Work work) {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
        co_await asio::co_spawn(
            sharedTaskPool(),
            [work = std::move(work)]() mutable -> asio::awaitable<void> {
                work();
                co_return;
            },
            asio::use_awaitable);
    } else {
        co_return co_await asio::co_spawn(
            sharedTaskPool(),
            [work = std::move(work)]() mutable -> asio::awaitable<Result> { co_return work(); },
            asio::use_awaitable);
    }
}

} // namespace postlark
