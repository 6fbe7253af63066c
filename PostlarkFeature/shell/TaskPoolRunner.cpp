// TaskPoolRunner.cpp - hands the maker's libraries' blocking work to the shared task pool.
#include "shell/TaskPoolRunner.hpp"

#include "platform/SharedTaskPool.hpp"

#include <asio/post.hpp>

#include <utility>

namespace postlark {

tamber::PoolRunner taskPoolRunner() {
    return [](std::function<void()> job) { asio::post(sharedTaskPool(), std::move(job)); };
}

} // namespace postlark
