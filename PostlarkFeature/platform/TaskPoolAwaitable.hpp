// TaskPoolAwaitable.hpp - awaits blocking work on the shared task pool from a main-thread coroutine.
#pragma once

#include "platform/MainThread.hpp"
#include "platform/SharedTaskPool.hpp"

#include <asio/post.hpp>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace postlark {

/// `co_await onTaskPool(work)` runs `work` (blocking: a store call, a file read) on the shared task
/// pool and resumes the awaiting coroutine on the main thread through `MainThread::post`, with
/// work's result or rethrowing what it threw. For coroutines that live on the main thread (the
/// inbox state's, resumed on the Qt loop once its dispatcher is installed); event-loop threads use
/// `offload` instead.
///
/// The coroutine is always resumed, so its frame is released normally; a coroutine that belongs to
/// an object which may be destroyed meanwhile tests its weak handle (a QPointer) right after the
/// `co_await`. The work runs to its end in every case and must own what it touches.
///
/// GCC 12 destroys captures of a lambda temporary written inside a `co_await` expression twice: name
/// the lambda first (`auto read = [...] {...}; co_await onTaskPool(std::move(read));`).
template <class Work> class TaskPoolAwaitable {
public:
    using Result = std::invoke_result_t<Work&>;

    explicit TaskPoolAwaitable(Work work) : work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting) {
        // The awaitable lives in the suspended coroutine's frame until it resumes, so `this` stays valid.
        auto run = [this, awaiting] {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work_();
                    result_.emplace();
                } else {
                    result_.emplace(work_());
                }
            } catch (...) {
                failure_ = std::current_exception();
            }
            MainThread::shared().post([awaiting] { awaiting.resume(); });
        };
        asio::post(sharedTaskPool(), std::move(run));
    }

    Result await_resume() {
        if (failure_)
            std::rethrow_exception(failure_);
        if constexpr (!std::is_void_v<Result>)
            return std::move(*result_);
    }

private:
    struct Done {};
    using Stored = std::conditional_t<std::is_void_v<Result>, Done, Result>;

    Work work_;
    std::optional<Stored> result_;
    std::exception_ptr failure_;
};

template <class Work> TaskPoolAwaitable<Work> onTaskPool(Work work) {
    return TaskPoolAwaitable<Work>(std::move(work));
}

} // namespace postlark
