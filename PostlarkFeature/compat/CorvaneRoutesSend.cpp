// CorvaneRoutesSend.cpp - the send route's logic: a JSON send request in, a status and JSON body out.
#include "compat/CorvaneSend.hpp"

#include "compat/CorvaneJSON.hpp"
#include "compat/CorvaneRoutes.hpp"
#include "compose/CorvaneSendRequest.hpp"

#include <exception>
#include <optional>
#include <utility>

namespace postlark {

namespace {

CorvaneSend::Outcome error(int status, std::string text) {
    return {status, nlohmann::json{{"Error", std::move(text)}}};
}

} // namespace

CorvaneSend::Outcome CorvaneSend::handle(const APIContext& context, std::string_view body) {
    return handle(context, body, StoreCalls::of(context.storage));
}

CorvaneSend::Outcome CorvaneSend::handle(const APIContext& context, std::string_view body,
                                         const StoreCalls& calls) {
    if (body.empty())
        return error(400, "unexpected end of JSON input");
    std::optional<CorvaneSendRequest> request = CorvaneSendRequest::parse(body);
    if (!request)
        return error(400, "invalid request body");

    MessageSubmission::Result result = MessageSubmission::submit(std::move(*request), "api", calls);
    switch (result.outcome) {
    case MessageSubmission::Outcome::notBuilt:
        return error(400, result.buildErrorDescribed ? "error building message: " + result.failure
                                                     : "error building message");
    case MessageSubmission::Outcome::notStored: {
        Outcome outcome = error(500, "failed to store message");
        outcome.failure = result.failure;
        return outcome;
    }
    case MessageSubmission::Outcome::storedWithoutTags: {
        // The message is stored without its tags: say which one, and let the window show it.
        context.onDataChanged();
        Outcome outcome = error(500, "failed to store message");
        outcome.body["ID"] = result.message->id.string();
        outcome.failure = result.failure;
        return outcome;
    }
    case MessageSubmission::Outcome::stored:
        break;
    }
    context.onDataChanged();
    return {200, nlohmann::json{{"ID", result.message->id.string()}}};
}

asio::awaitable<APIResponse> CorvaneRoutes::handleSend(const Request& request) const {
    // The router runs this on the task pool, where the blocking store calls belong.
    CorvaneSend::Outcome outcome = CorvaneSend::handle(*context, request.body);
    request.failure = std::move(outcome.failure);
    if (outcome.status == 200)
        co_return CorvaneJSON::response(std::move(outcome.body));
    if (!outcome.body.contains("ID"))
        co_return CorvaneJSON::error(outcome.body.value("Error", ""), outcome.status);
    // A failure after the store names the stored message too; written as the error writer writes.
    APIResponse response = CorvaneJSON::response(outcome.body);
    if (response.status != 200)
        co_return CorvaneJSON::error(outcome.body.value("Error", ""), outcome.status);
    response.status = outcome.status;
    co_return response;
}

} // namespace postlark
