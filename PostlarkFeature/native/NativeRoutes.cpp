// NativeRoutes.cpp - the application's own JSON routes under /api/v1.
#include "native/NativeRoutes.hpp"

#include "api/RouteFailureLog.hpp"
#include "native/NativeRecords.hpp"
#include "store/EmailStorage.hpp"
#include "store/MessageFile.hpp"
#include "store/StoreSearch.hpp"
#include "text/CaseFolding.hpp"
#include "text/DecimalInteger.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <system_error>

namespace postlark {

namespace {

// The text of every 404 about a message id, used both when the id does not parse as a UUID and
// when the store has no such message, so a malformed id and an unknown one answer alike.
constexpr std::string_view messageNotFound = "Message not found";
constexpr std::string_view methodNotAllowed = "Method not allowed";

} // namespace

// Dispatches first on the number of segments, then on their literal names. A shape that matches no
// route yields nullopt so the caller can look elsewhere, while a known shape with a wrong method
// yields 405. Because of the differing order of checks, a PUT to /messages/abc answers 404 but a
// PUT to /messages/abc/raw answers 405.
std::optional<APIResponse> NativeRoutes::handle(std::string_view method,
                                                const std::vector<std::string>& segments,
                                                const Query& query) const {
    switch (segments.size()) {
    case 1:
        if (segments[0] == "status")
            return method == "GET" ? status() : APIResponse::jsonError(405, methodNotAllowed);
        if (segments[0] == "mailboxes")
            return method == "GET" ? listMailboxes() : APIResponse::jsonError(405, methodNotAllowed);
        return std::nullopt;
    case 2: {
        if (segments[0] != "messages")
            return std::nullopt;
        // On this path the id is tested before the method.
        auto id = UUID::parse(segments[1]);
        if (!id)
            return APIResponse::jsonError(404, messageNotFound);
        if (method == "DELETE")
            return deleteMessage(*id);
        if (method == "GET")
            return getMessage(*id);
        return APIResponse::jsonError(405, methodNotAllowed);
    }
    case 3:
        if (segments[0] == "messages" && segments[2] == "raw") {
            // Here the method is tested before the id.
            if (method != "GET")
                return APIResponse::jsonError(405, methodNotAllowed);
            auto id = UUID::parse(segments[1]);
            if (!id)
                return APIResponse::jsonError(404, messageNotFound);
            return getRawMessage(*id);
        }
        // Any mailbox name is passed on as given; listMailboxMessages answers 404 for an unknown
        // one.
        if (segments[0] == "mailboxes" && segments[2] == "messages") {
            if (method == "DELETE")
                return wipeMailbox(segments[1]);
            if (method == "GET")
                return listMailboxMessages(segments[1], query);
            return APIResponse::jsonError(405, methodNotAllowed);
        }
        return std::nullopt;
    // Zero segments (the bare /api/v1) and four or more match nothing here.
    default:
        return std::nullopt;
    }
}

// Mailbox and message counts come from one snapshot of the store; the SMTP state, port and version
// come from the context and are reported even when the store threw.
APIResponse NativeRoutes::status() const {
    std::vector<Mailbox> mailboxes;
    try {
        mailboxes = context_->storage->mailboxes();
    } catch (...) {
        // The status answer never fails because of the store: it counts nothing instead.
        mailboxes.clear();
    }
    StatusDTO dto;
    dto.mailboxes = static_cast<std::int64_t>(mailboxes.size());
    for (const auto& mailbox : mailboxes)
        dto.messages += static_cast<std::int64_t>(mailbox.messages.size());
    dto.running = context_->isSMTPRunning();
    dto.smtpPort = context_->smtpPort;
    dto.version = context_->appVersion;
    return jsonResponse(dto.toJSON());
}

// Any exception from the store or from building the JSON becomes a logged 500 naming the route, so
// nothing is thrown to handle's caller.
APIResponse NativeRoutes::listMailboxes() const {
    try {
        nlohmann::json array = nlohmann::json::array();
        for (const auto& mailbox : context_->storage->mailboxes())
            array.push_back(MailboxSummaryDTO(mailbox).toJSON());
        return jsonResponse(array);
    } catch (...) {
        return RouteFailureLog::serverError("GET /api/v1/mailboxes");
    }
}

APIResponse NativeRoutes::getMessage(const UUID& id) const {
    try {
        // The detail shows the bodies, which only the full record carries.
        auto message = context_->storage->fullMessage(id);
        // An empty result means the id is unknown; the value inside is dereferenced once more to
        // reach the record.
        if (!message)
            return APIResponse::jsonError(404, messageNotFound);
        return jsonResponse(MessageDetailDTO(**message).toJSON());
    } catch (...) {
        return RouteFailureLog::serverError("GET /api/v1/messages/{id}");
    }
}

// The deletion counter and the change notice run only after deletePermanently has returned,
// outside the try, so a lookup or deletion that throws neither counts nor notifies.
APIResponse NativeRoutes::deleteMessage(const UUID& id) const {
    try {
        auto message = context_->storage->message(id);
        if (!message)
            return APIResponse::jsonError(404, messageNotFound);
        context_->storage->deletePermanently(*message);
    } catch (...) {
        return RouteFailureLog::serverError("DELETE /api/v1/messages/{id}");
    }
    context_->addDeletions(1);
    context_->onDataChanged();
    return jsonResponse(MessageDeleteDTO{true, id.string()}.toJSON());
}

APIResponse NativeRoutes::getRawMessage(const UUID& id) const {
    try {
        auto message = context_->storage->message(id);
        if (!message)
            return APIResponse::jsonError(404, messageNotFound);
        // The source goes out as message/rfc822 rather than JSON, the stored bytes as the body.
        return APIResponse{200, "message/rfc822", context_->storage->rawData(*message), {}};
    } catch (const MessageFile::Refused& refused) {
        // The store will not read it (a link out of the store, say): a fault of the stored files,
        // not of the server, and the client is told why.
        return APIResponse::jsonError(403, "Message source refused: " + std::string(refused.explanation()));
    } catch (const std::system_error& error) {
        // Deleted between the lookup and the read: the message is gone, which is no server fault.
        if (error.code() == std::errc::no_such_file_or_directory)
            return APIResponse::jsonError(404, messageNotFound);
        // Any other system error code is treated as a server fault and logged like an unknown
        // exception.
        return RouteFailureLog::serverError("GET /api/v1/messages/{id}/raw");
    } catch (...) {
        return RouteFailureLog::serverError("GET /api/v1/messages/{id}/raw");
    }
}

// Names match exactly and case-sensitively. The pointer into `mailboxes` stays valid because that
// vector lives until the function returns.
APIResponse NativeRoutes::listMailboxMessages(const std::string& name, const Query& query) const {
    try {
        auto mailboxes = context_->storage->mailboxes();
        const Mailbox* mailbox = nullptr;
        for (const auto& candidate : mailboxes) {
            if (candidate.name == name) {
                mailbox = &candidate;
                break;
            }
        }
        if (!mailbox)
            return APIResponse::jsonError(404, "Mailbox not found");

        std::vector<std::string> terms;
        // An absent or empty search value leaves terms empty, and so does a value of only white
        // space, since searchTerms drops empty pieces.
        if (auto search = query.find("search"); search != query.end() && !search->second.empty())
            terms = searchTerms(search->second);

        std::optional<std::int64_t> limit;
        // A limit that does not parse or is negative is ignored rather than rejected, so
        // ?limit=abc and ?limit=-1 both list without a cap, while ?limit=0 is kept and asks for no
        // rows.
        if (auto item = query.find("limit"); item != query.end())
            if (auto value = DecimalInteger::parse(item->second); value && *value >= 0)
                limit = value;

        nlohmann::json array = nlohmann::json::array();
        // The search covers the bodies: the store search reads them side by side and keeps their
        // field texts for the next search.
        const std::size_t rows = limit ? static_cast<std::size_t>(*limit) : StoreSearch::unlimited;
        for (const auto& message : context_->search().containingTerms(mailbox->messages, terms, rows))
            array.push_back(MessageSummaryDTO(*message).toJSON());
        return jsonResponse(array);
    } catch (...) {
        return RouteFailureLog::serverError("GET /api/v1/mailboxes/{name}/messages");
    }
}

// A positive count is added to the deletions. The change notice is sent both on full success and
// on a partial deletion, since in both cases the store may have changed; any other failure sends
// neither.
APIResponse NativeRoutes::wipeMailbox(const std::string& name) const {
    constexpr std::string_view route = "DELETE /api/v1/mailboxes/{name}/messages";
    std::int64_t removed = 0;
    try {
        removed = context_->storage->wipeMailbox(name);
    } catch (const EmailStorage::PartialDeletion& partial) {
        // Some messages are gone and the others stay: the answer says how many of each.
        RouteFailureLog::write(route, partial.what());
        if (partial.deleted > 0)
            context_->addDeletions(partial.deleted);
        context_->onDataChanged();
        // Keeps the status and headers of the generic 500 and replaces only its body, e.g.
        // {"deleted":3,"error":...,"failed":2,"mailbox":name}.
        APIResponse answer = APIResponse::serverError();
        answer.body = NativeJSON::encode({{"deleted", partial.deleted},
                                          {"error", "Internal server error"},
                                          {"failed", partial.failed},
                                          {"mailbox", name}});
        return answer;
    } catch (...) {
        return RouteFailureLog::serverError(route);
    }
    if (removed > 0)
        context_->addDeletions(removed);
    // Notifies even when nothing was removed.
    context_->onDataChanged();
    return jsonResponse(MailboxWipeDTO{removed, name}.toJSON());
}

// Status 200 with no extra headers; the body is encoded by NativeJSON, not by nlohmann's own dump.
APIResponse NativeRoutes::jsonResponse(const nlohmann::json& value) {
    return APIResponse{200, "application/json", NativeJSON::encode(value), {}};
}

// Lower-cases first, then walks the text one decoded code point at a time, so a separator of
// several bytes is recognised and no term is cut inside a UTF-8 sequence. `before` is where the
// current code point starts, `start` where the current term starts. For "Foo  Bar" the second
// space finds before == start and adds no empty term, giving "foo" and "bar".
std::vector<std::string> NativeRoutes::searchTerms(std::string_view value) {
    std::string lowered = CaseFolding::lowercased(value);
    std::vector<std::string> terms;
    std::string_view text = lowered;
    std::size_t pos = 0, start = 0;
    while (pos < text.size()) {
        std::size_t before = pos;
        char32_t c = UTF8::decode(text, pos);
        if (UnicodeSets::isWhitespaceOrNewline(c)) {
            if (before > start)
                terms.emplace_back(text.substr(start, before - start));
            start = pos;
        }
    }
    // The last term has no separator after it and is taken here; trailing white space leaves start
    // at the end and adds nothing.
    if (text.size() > start)
        terms.emplace_back(text.substr(start));
    return terms;
}

// The same term test as the list search, applied to one message with its field text built for this
// call.
bool NativeRoutes::matchesSearch(const EmailMessage& message, const std::vector<std::string>& terms) {
    return StoreSearch::containsTerms(StoreSearch::fieldText(message), terms);
}

} // namespace postlark
