// TaskPool.hpp - the shared task pool and the one hand-off from event-loop threads to it.
#pragma once

#include "platform/SharedTaskPool.hpp"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

namespace postlark {

namespace detail {

template <class T> struct AwaitableResult {
    static constexpr bool isAwaitable = false;
    using type = T;
};
template <class T> struct AwaitableResult<asio::awaitable<T>> {
    static constexpr bool isAwaitable = true;
    using type = T;
};

template <class Result> struct OffloadSignature {
    using type = void(std::exception_ptr, Result);
};
template <> struct OffloadSignature<void> {
    using type = void(std::exception_ptr);
};

/// The state shared by the awaiting side and the work of one `offload`. Whichever side finishes
/// first (the work, or the cancellation of the awaiting coroutine) settles it under the lock; only
/// an unsettled operation posts to the awaiting side's executor, whose work guard keeps that
/// executor's loop alive until then. So work that returns after a cancellation never touches a
/// loop that may be gone.
template <class Handler, class Result> struct OffloadState {
    using HandlerExecutor = asio::associated_executor_t<Handler>;

    explicit OffloadState(Handler&& handler)
        : handler(std::move(handler)), executor(asio::get_associated_executor(*this->handler)),
          work(asio::make_work_guard(executor)) {}

    std::mutex lock;
    bool settled = false;
    std::optional<Handler> handler;
    HandlerExecutor executor;
    std::optional<asio::executor_work_guard<HandlerExecutor>> work;
    asio::cancellation_slot slot;
    /// Cancels the work when it is a coroutine; emitted on `workExecutor`.
    std::shared_ptr<asio::cancellation_signal> workCancel;
    std::function<void(std::function<void()>)> postToWork;

    /// Called by the work's side with its outcome.
    template <class... Values> static void finish(const std::shared_ptr<OffloadState>& state, Values&&... values) {
        std::lock_guard guard(state->lock);
        if (state->settled)
            return; // cancelled: the outcome goes nowhere
        state->settled = true;
        asio::post(state->executor, [state, ... values = std::forward<Values>(values)]() mutable {
            state->deliver(std::move(values)...);
        });
    }

    /// Called on the awaiting side's executor when its coroutine is cancelled.
    static void cancel(const std::shared_ptr<OffloadState>& state) {
        std::lock_guard guard(state->lock);
        if (state->settled)
            return;
        state->settled = true;
        if (state->workCancel)
            state->postToWork([signal = state->workCancel] { signal->emit(asio::cancellation_type::terminal); });
        asio::post(state->executor, [state] {
            std::exception_ptr aborted =
                std::make_exception_ptr(std::system_error(asio::error::operation_aborted, "offload"));
            if constexpr (std::is_void_v<Result>)
                state->deliver(aborted);
            else
                state->deliver(aborted, Result{});
        });
    }

    template <class... Values> void deliver(Values&&... values) {
        if (slot.is_connected())
            slot.clear();
        Handler taken = std::move(*handler);
        handler.reset();
        work.reset();
        std::move(taken)(std::forward<Values>(values)...);
    }
};

} // namespace detail

/// Runs `work` on `executor` (the shared task pool, or a strand of it) and resumes the awaiting
/// coroutine on its own executor with the result, or with the exception `work` threw. `work` is
/// either blocking (returns a value) or a coroutine (returns `asio::awaitable<T>`, then run on a
/// strand of `executor`). Every event-loop thread reaches the pool this way only.
///
/// Cancelling the awaiting coroutine resumes it at once with `operation_aborted`: a coroutine
/// `work` is cancelled too (a pending wait ends), blocking work runs to its end and its result is
/// dropped. Until then the awaiting loop counts the work as outstanding, so a listener that waits
/// for its loops to run out of work waits for it.
template <class Executor, class Work> auto offload(Executor executor, Work work) {
    using Returned = std::invoke_result_t<Work&>;
    constexpr bool isCoroutine = detail::AwaitableResult<Returned>::isAwaitable;
    using Result = typename detail::AwaitableResult<Returned>::type;
    using Signature = typename detail::OffloadSignature<Result>::type;

    auto initiation = [](auto handler, Executor executor, Work work) {
        using State = detail::OffloadState<decltype(handler), Result>;
        auto state = std::make_shared<State>(std::move(handler));
        auto slot = asio::get_associated_cancellation_slot(*state->handler);
        if (slot.is_connected()) {
            state->slot = slot;
            slot.assign([weak = std::weak_ptr<State>(state)](asio::cancellation_type) {
                if (auto held = weak.lock())
                    State::cancel(held);
            });
        }
        if constexpr (isCoroutine) {
            auto strand = asio::make_strand(executor);
            state->workCancel = std::make_shared<asio::cancellation_signal>();
            state->postToWork = [strand](std::function<void()> f) { asio::post(strand, std::move(f)); };
            auto task = [work = std::move(work)]() mutable -> Returned { co_return co_await work(); };
            if constexpr (std::is_void_v<Result>) {
                asio::co_spawn(strand, std::move(task),
                               asio::bind_cancellation_slot(state->workCancel->slot(), [state](std::exception_ptr failure) {
                                   State::finish(state, failure);
                               }));
            } else {
                asio::co_spawn(strand, std::move(task),
                               asio::bind_cancellation_slot(state->workCancel->slot(),
                                                            [state](std::exception_ptr failure, Result result) {
                                                                State::finish(state, failure, std::move(result));
                                                            }));
            }
        } else {
            asio::post(executor, [state, work = std::move(work)]() mutable {
                // What the work holds is let go before its outcome is delivered: once it is, the
                // awaiting side may end and its loop be destroyed, and the last reference to an
                // object of that loop (a connection) must not be dropped here afterwards.
                std::optional<Work> held(std::move(work));
                try {
                    if constexpr (std::is_void_v<Result>) {
                        (*held)();
                        held.reset();
                        State::finish(state, std::exception_ptr());
                    } else {
                        Result result = (*held)();
                        held.reset();
                        State::finish(state, std::exception_ptr(), std::move(result));
                    }
                } catch (...) {
                    held.reset();
                    if constexpr (std::is_void_v<Result>)
                        State::finish(state, std::current_exception());
                    else
                        State::finish(state, std::current_exception(), Result{});
                }
            });
        }
    };
    return asio::async_initiate<const asio::use_awaitable_t<>&, Signature>(std::move(initiation), asio::use_awaitable,
                                                                          std::move(executor), std::move(work));
}

/// `offload` onto the shared task pool.
template <class Work> auto offload(Work work) {
    return offload(sharedTaskPool().get_executor(), std::move(work));
}

} // namespace postlark
