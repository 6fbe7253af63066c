// MCPToolRunner.cpp - carries out one agent tool call over the agent context, arrival bus and API port.
#include "agent/MCPToolRunner.hpp"

#include "agent/MCPToolDefinition.hpp"
#include "store/EmailStorage.hpp"
#include "waiting/MessageWaiter.hpp"

#include <exception>
#include <utility>

namespace postlark {
namespace {

/// The text of what a handler threw, for its failure answer.
std::string describe(const std::exception_ptr& failure) {
    // Rethrowing is the only way to look inside an exception_ptr: std::exception types give their
    // what() text, and anything else gives a fixed phrase.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::run(std::string name, JSONValue arguments) const {
    const MCPToolDefinition* tool = MCPToolDefinition::named(name);
    // A name with no catalogue row and a row with a null handler get the same unknown-tool answer,
    // marked as an error, without throwing.
    if (!tool || !tool->handler)
        co_return textResult(unknownToolText(name), true);
    const MCPArguments reader(arguments);

    // Whatever a handler throws ends as this call's failure, never as a failed request.
    std::exception_ptr failure;
    try {
        // The handler is a pointer to a member, so it is bound to this runner with ->*. On success
        // its result is returned unchanged.
        co_return co_await (this->*(tool->handler))(reader);
    } catch (...) {
        failure = std::current_exception();
    }
    // For example, tool "get_message" throwing runtime_error("disk full") answers "get_message
    // failed: disk full" with isError set.
    co_return textResult(name + " failed: " + describe(failure), true);
}

MCPToolRunner::Result MCPToolRunner::textResult(std::string text, bool isError) {
    Result result;
    result.content.push_back(JSONValue::object({{"type", "text"}, {"text", std::move(text)}}));
    result.isError = isError;
    return result;
}

MCPToolRunner::Result MCPToolRunner::jsonResult(const JSONValue& value) {
    return textResult(value.encoded(), false);
}

std::string MCPToolRunner::unknownToolText(std::string_view name) {
    return "Unknown tool \"" + std::string(name) + "\". Call tools/list for the tools this server offers.";
}

std::string MCPToolRunner::noMessageText(std::string_view id) {
    return "No message with id \"" + std::string(id) +
           "\". Ids come from list_messages, search_messages or wait_for_message; \"latest\" resolves to the "
           "newest captured message.";
}

MCPToolRunner::MessageLookup MCPToolRunner::messageNamed(const MCPArguments& arguments, std::string_view tool,
                                                         IdArgument rule, bool bodies) const {
    auto id = arguments.text("id");
    // Only the required rule refuses an empty id. Under latestWhenAbsent an empty id is passed to
    // findMessage as it is.
    if (rule == IdArgument::required && (!id || id->empty()))
        return {nullptr,
                textResult(std::string(tool) + " needs an \"id\": a message UUID, or \"latest\".", true)};
    // An absent id under latestWhenAbsent becomes "latest".
    if (!id)
        id = "latest";
    MessagePtr message = context->findMessage(*id);
    // The full record is read only after the index lookup succeeds. If the message was deleted in
    // between, this read yields null and the call gets the no-message answer.
    if (message && bodies)
        message = context->fullRecord(*message);
    if (!message)
        return {nullptr, textResult(noMessageText(*id), true)};
    return {std::move(message), std::nullopt};
}

std::vector<MessagePtr> MCPToolRunner::messagesMatching(std::string_view query) const {
    // The query goes through the waiter's parser, so filters read the same way as in
    // wait_for_message.
    return context->search().matching(MessageWaiter::parseQuery(std::string(query)));
}

} // namespace postlark
