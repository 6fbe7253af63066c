// TaskPoolTest.cpp - hand-off of work to the shared task pool and back.
#include "platform/TaskPool.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace postlark {
namespace {

TEST(TaskPool, OffloadRunsOnThePoolAndResumesOnTheCallersExecutor) {
    asio::io_context loop;
    const auto loopThread = std::this_thread::get_id();
    std::string result;
    std::thread::id workThread, resumedThread;
    std::string failure;

    auto run = [&]() -> asio::awaitable<void> {
        // By-value captures of owning types are what GCC 12 used to free twice.
        auto text = std::make_shared<std::string>("captured");
        auto work = [text, suffix = std::string(" text"), &workThread] {
            workThread = std::this_thread::get_id();
            return *text + suffix;
        };
        result = co_await offload(std::move(work));
        resumedThread = std::this_thread::get_id();

        auto failing = [] { throw std::runtime_error("store failed"); };
        try {
            co_await offload(std::move(failing));
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    };
    asio::co_spawn(loop, run(), asio::detached);
    loop.run();

    EXPECT_EQ(result, "captured text");
    EXPECT_NE(workThread, loopThread);
    EXPECT_EQ(resumedThread, loopThread);
    EXPECT_EQ(failure, "store failed");
}

TEST(TaskPool, OffloadLetsGoOfTheWorkBeforeTheAwaitingSideResumes) {
    // A connection's store work holds the connection; were it dropped after the outcome went back,
    // the connection could die on the pool after its loop is gone. The slow destructor widens the
    // window in which a late release would be seen.
    struct Witness {
        std::atomic<bool> resumed{false};
        std::atomic<bool> resumedBeforeRelease{false};
        std::promise<void> released;
    };
    struct Held {
        explicit Held(Witness& witness) : witness(witness) {}
        ~Held() {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            witness.resumedBeforeRelease = witness.resumed.load();
            witness.released.set_value();
        }
        Witness& witness;
    };
    Witness witness;
    asio::io_context loop;
    auto run = [&]() -> asio::awaitable<void> {
        auto held = std::make_shared<Held>(witness);
        auto work = [held] { return 1; };
        held.reset();
        co_await offload(std::move(work));
        witness.resumed = true;
    };
    asio::co_spawn(loop, run(), asio::detached);
    loop.run();
    witness.released.get_future().wait();
    EXPECT_TRUE(witness.resumed);
    EXPECT_FALSE(witness.resumedBeforeRelease);
}

} // namespace
} // namespace postlark
