// CorvaneRoutesSend.cpp - the send route's logic: a JSON send request in, a status and JSON body out.
#include "compat/CorvaneSend.hpp"

#include "compat/CorvaneMessageBuilder.hpp"
#include "compat/CorvaneSendRequest.hpp"

#include <exception>
#include <optional>
#include <utility>

namespace postlark {

namespace {

CorvaneSend::Outcome error(int status, std::string text) {
    return {status, nlohmann::json{{"Error", std::move(text)}}};
}

} // namespace

CorvaneSend::StoreCalls CorvaneSend::StoreCalls::of(std::shared_ptr<EmailStorage> storage) {
    StoreCalls calls;
    calls.store = [storage](const ComposedMessage& message) {
        return storage->store(message.raw, message.envelopeFrom, message.recipients, message.folder);
    };
    calls.setTags = [storage](const EmailMessage& message, const std::vector<std::string>& tags) {
        return storage->setTags(message, tags);
    };
    return calls;
}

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

    ComposedMessage composed;
    try {
        composed = CorvaneMessageBuilder::build(std::move(*request), UUID::random(), Date::now(), "api");
    } catch (const CorvaneMessageBuildError& failure) {
        return error(400, "error building message: " + failure.description());
    } catch (const std::exception&) {
        return error(400, "error building message");
    }

    MessagePtr stored;
    try {
        stored = calls.store(composed);
    } catch (const std::exception&) {
        return error(500, "failed to store message");
    }
    // The raw bytes may be 70 MB; the store has them now.
    std::string().swap(composed.raw);

    const std::string id = stored->id.string();
    if (!composed.tags.empty()) {
        try {
            calls.setTags(*stored, composed.tags);
        } catch (const std::exception&) {
            // The message is stored without its tags: say which one, and let the window show it.
            context.onDataChanged();
            Outcome outcome = error(500, "failed to store message");
            outcome.body["ID"] = id;
            return outcome;
        }
    }
    context.onDataChanged();
    return {200, nlohmann::json{{"ID", id}}};
}

} // namespace postlark
