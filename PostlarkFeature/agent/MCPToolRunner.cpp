// MCPToolRunner.cpp - carries out one agent tool call over the agent context, arrival bus and API port.
#include "agent/MCPToolRunner.hpp"

#include "agent/WaitTimeout.hpp"
#include "store/EmailStorage.hpp"
#include "text/UnicodeSets.hpp"
#include "waiting/MessageWaiter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace postlark {
namespace {

// Catalogue order; the names match the catalogue exactly. A row without a handler answers like a
// name the runner does not know.
constexpr std::array<MCPToolRunner::Tool, 17> toolTable{{
    {"list_messages", &MCPToolRunner::listMessages},
    {"get_message", &MCPToolRunner::getMessage},
    {"get_latest_message", &MCPToolRunner::getLatestMessage},
    {"search_messages", &MCPToolRunner::searchMessages},
    {"get_raw_message", &MCPToolRunner::getRawMessage},
    {"get_attachment", &MCPToolRunner::getAttachment},
    {"extract_links", &MCPToolRunner::extractLinks},
    {"wait_for_message", &MCPToolRunner::waitForMessage},
    {"mark_read", &MCPToolRunner::markRead},
    {"delete_messages", &MCPToolRunner::deleteMessages},
    {"send_message", &MCPToolRunner::sendMessage},
    {"list_tags", &MCPToolRunner::listTags},
    {"set_tags", &MCPToolRunner::setTags},
    {"add_tags", &MCPToolRunner::addTags},
    {"remove_tags", &MCPToolRunner::removeTags},
    {"check_message", &MCPToolRunner::checkMessage},
    {"server_status", &MCPToolRunner::serverStatus},
}};

/// The text of what a handler threw, for its failure answer.
std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

std::span<const MCPToolRunner::Tool> MCPToolRunner::tools() {
    return toolTable;
}

asio::awaitable<MCPToolRunner::Result> MCPToolRunner::run(std::string name, JSONValue arguments) const {
    const Tool* tool = nullptr;
    for (const auto& row : toolTable) {
        if (row.name == name) {
            tool = &row;
            break;
        }
    }
    if (!tool || !tool->handler)
        co_return textResult(unknownToolText(name), true);

    // Whatever a handler throws ends as this call's failure, never as a failed request.
    std::exception_ptr failure;
    try {
        co_return co_await (this->*(tool->handler))(arguments);
    } catch (...) {
        failure = std::current_exception();
    }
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

std::optional<std::string> MCPToolRunner::stringArgument(const JSONValue& arguments, std::string_view key) {
    const JSONValue* value = arguments.member(key);
    const std::string* text = value ? value->asString() : nullptr;
    if (!text)
        return std::nullopt;
    return *text;
}

std::optional<std::int64_t> MCPToolRunner::integerArgument(const JSONValue& arguments, std::string_view key) {
    const JSONValue* value = arguments.member(key);
    if (!value)
        return std::nullopt;
    if (const double* number = value->asNumber()) {
        // Casting a double beyond the 64-bit range is undefined; such a number saturates instead.
        constexpr double twoToThe63 = 9223372036854775808.0;
        if (std::isnan(*number))
            return std::nullopt;
        if (*number >= twoToThe63)
            return std::numeric_limits<std::int64_t>::max();
        if (*number < -twoToThe63)
            return std::numeric_limits<std::int64_t>::min();
    }
    return value->intValue();
}

std::optional<bool> MCPToolRunner::booleanArgument(const JSONValue& arguments, std::string_view key) {
    const JSONValue* value = arguments.member(key);
    if (!value)
        return std::nullopt;
    return value->boolValue();
}

std::int64_t MCPToolRunner::budgetArgument(const JSONValue& arguments, std::string_view key,
                                           std::int64_t fallback, std::int64_t bound) {
    auto value = integerArgument(arguments, key);
    if (!value || *value <= 0)
        return fallback;
    return std::min(*value, bound);
}

std::int64_t MCPToolRunner::startArgument(const JSONValue& arguments) {
    auto value = integerArgument(arguments, "start");
    if (!value || *value < 0)
        return 0;
    return *value;
}

std::vector<std::string> MCPToolRunner::stringList(const JSONValue* value) {
    std::vector<std::string> list;
    if (!value)
        return list;
    if (const auto* array = value->asArray()) {
        for (const auto& element : *array)
            if (const std::string* text = element.asString(); text && !text->empty())
                list.push_back(*text);
        return list;
    }
    const std::string* text = value->asString();
    if (!text)
        return list;
    std::string_view rest = *text;
    while (true) {
        auto comma = rest.find(',');
        auto piece = UnicodeSets::trimmed(rest.substr(0, comma), UnicodeSets::isBlank);
        if (!piece.empty())
            list.emplace_back(piece);
        if (comma == std::string_view::npos)
            return list;
        rest.remove_prefix(comma + 1);
    }
}

double MCPToolRunner::timeoutArgument(const JSONValue& arguments) {
    const JSONValue* value = arguments.member("timeout_seconds");
    std::optional<double> seconds;
    if (!value)
        seconds = std::nullopt;
    else if (const std::int64_t* integer = value->asInteger())
        seconds = static_cast<double>(*integer);
    else if (const double* number = value->asNumber())
        seconds = *number;
    else if (const std::string* text = value->asString())
        seconds = WaitTimeout::parseText(*text);
    if (!seconds || !std::isfinite(*seconds))
        return WaitTimeout::defaultSeconds;
    return WaitTimeout::clamped(*seconds);
}

MCPToolRunner::MessageLookup MCPToolRunner::messageNamed(const JSONValue& arguments, std::string_view tool,
                                                         IdArgument rule, bool bodies) const {
    auto id = stringArgument(arguments, "id");
    if (rule == IdArgument::required && (!id || id->empty()))
        return {nullptr,
                textResult(std::string(tool) + " needs an \"id\": a message UUID, or \"latest\".", true)};
    if (!id)
        id = "latest";
    MessagePtr message = context->findMessage(*id);
    if (message && bodies)
        message = context->fullRecord(*message);
    if (!message)
        return {nullptr, textResult(noMessageText(*id), true)};
    return {std::move(message), std::nullopt};
}

std::vector<MessagePtr> MCPToolRunner::messagesMatching(std::string_view query) const {
    return context->search().matching(MessageWaiter::parseQuery(std::string(query)));
}

} // namespace postlark
