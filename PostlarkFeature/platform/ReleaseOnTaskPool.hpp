// ReleaseOnTaskPool.hpp - hands a large value to the shared task pool to be destroyed there.
#pragma once

#include "platform/SharedTaskPool.hpp"

#include <asio/post.hpp>

#include <type_traits>
#include <utility>

namespace postlark {

/// Moves `value` into a task on the shared task pool, which destroys it there; `value` is left
/// moved-from. For the main thread dropping what is costly to free: a listing whose records it held
/// last (each record frees its strings one by one) or a source of many megabytes. The value must be
/// safe to destroy on another thread (shared records are) and must not need the main thread.
template <class T> void releaseOnTaskPool(T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "pass an rvalue: the value is moved away");
    asio::post(sharedTaskPool(), [doomed = std::move(value)]() mutable {
        [[maybe_unused]] std::remove_cvref_t<T> destroyedHere = std::move(doomed);
    });
}

} // namespace postlark
