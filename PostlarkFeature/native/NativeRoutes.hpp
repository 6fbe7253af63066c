// NativeRoutes.hpp - the application's own JSON routes under /api/v1.
#pragma once

#include "api/APIResponse.hpp"
#include "compose/APIContext.hpp"
#include "model/UUID.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// The native routes: /status, /mailboxes, /messages/{id} (GET, DELETE), /messages/{id}/raw and
/// /mailboxes/{name}/messages (GET with search and limit, DELETE). Every failure is answered as a
/// JSON error response; nothing is thrown to the caller. Holds no state but its context.
///
/// The handlers call the store, which blocks: run them on the shared task pool.
class NativeRoutes {
public:
    using Query = std::map<std::string, std::string>;

    explicit NativeRoutes(std::shared_ptr<APIContext> context) : context_(std::move(context)) {}

    /// The answer for a request whose path after /api/v1 is `segments` (empty pieces dropped,
    /// already decoded), or nothing when no native route has that shape.
    std::optional<APIResponse> handle(std::string_view method, const std::vector<std::string>& segments,
                                      const Query& query) const;

    APIResponse status() const;
    APIResponse listMailboxes() const;
    APIResponse getMessage(const UUID& id) const;
    APIResponse deleteMessage(const UUID& id) const;
    APIResponse getRawMessage(const UUID& id) const;
    APIResponse listMailboxMessages(const std::string& name, const Query& query) const;
    APIResponse wipeMailbox(const std::string& name) const;

    /// A 200 JSON response in the native JSON form.
    static APIResponse jsonResponse(const nlohmann::json& value);

    /// Whether every term (lower-case) occurs in the lower-cased subject, envelope sender, an
    /// envelope recipient, the plain-text body or the text body of the message.
    static bool matchesSearch(const EmailMessage& message, const std::vector<std::string>& terms);
    /// The search value lower-cased and split at white space and line breaks, empty pieces dropped.
    static std::vector<std::string> searchTerms(std::string_view value);

private:
    std::shared_ptr<APIContext> context_;
};

} // namespace postlark
