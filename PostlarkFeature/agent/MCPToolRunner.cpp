// MCPToolRunner.cpp - carries out one agent tool call over the agent context, arrival bus and API port.
#include "agent/MCPToolRunner.hpp"

#include <utility>

namespace postlark {

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::run(std::string name, JSONValue) const {
    // No tool is carried out yet; every name gets the answer for a name the runner does not know.
    co_return textResult(unknownToolText(name), true);
}

MCPToolRunner::Result MCPToolRunner::textResult(std::string text, bool isError) {
    Result result;
    result.content.push_back(JSONValue::object({{"type", "text"}, {"text", std::move(text)}}));
    result.isError = isError;
    return result;
}

std::string MCPToolRunner::unknownToolText(std::string_view name) {
    return "Unknown tool \"" + std::string(name) + "\". Call tools/list for the tools this server offers.";
}

} // namespace postlark
