// MCPToolRunnerTestSupport.hpp - a tool runner over a temporary store, and calls that wait for its answer.
#pragma once

#include "agent/MCPToolRunner.hpp"
#include "platform/TaskPool.hpp"
#include "store/EmailStorageTestSupport.hpp"
#include "waiting/MessageArrivalBus.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>

namespace postlark::testing {

/// A runner on a fresh store publishing on its own bus, a data-changed counter and API port 8025.
class ToolRunnerFixture : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path root = directory.path() / "store";
    std::shared_ptr<EmailStorage> storage = std::make_shared<EmailStorage>(root);
    std::shared_ptr<MessageArrivalBus> bus = std::make_shared<MessageArrivalBus>();
    /// The store publishes its changes on the bus, as the backend wires it.
    bool observed = (MessageArrivalBus::observe(*storage, bus), true);
    std::shared_ptr<std::atomic<int>> dataChanges = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<APIContext> context = std::make_shared<APIContext>(
        storage, 1025, "1.0", [] { return true; }, [changes = dataChanges] { ++*changes; });
    MCPToolRunner runner{context, bus, [] { return std::int64_t{8025}; }};

    MessagePtr storeMessage(const std::string& subject, const std::string& mailbox = "inbox") {
        return storage->store(plainMessage(subject), "sender@example.com", {"rcpt@example.com"}, mailbox);
    }

    /// The tool call started on the shared task pool, where the endpoint runs it.
    std::future<MCPToolRunner::Result> start(const std::string& tool,
                                             const std::string& arguments = "{}") const {
        auto value = JSONValue::read(arguments);
        EXPECT_TRUE(value) << "arguments are not JSON: " << arguments;
        return asio::co_spawn(sharedTaskPool(), runner.run(tool, value ? *value : JSONValue()),
                              asio::use_future);
    }
    /// The tool's answer to arguments given as JSON text.
    MCPToolRunner::Result call(const std::string& tool, const std::string& arguments = "{}") const {
        return start(tool, arguments).get();
    }
};

/// `text` with every `placeholder` replaced by `value`.
inline std::string substituted(std::string text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

/// The single text item of a result.
inline std::string textOf(const MCPToolRunner::Result& result) {
    if (result.content.size() != 1)
        return "<" + std::to_string(result.content.size()) + " items>";
    const JSONValue* text = result.content.front().member("text");
    return text && text->asString() ? *text->asString() : "<no text>";
}

} // namespace postlark::testing
