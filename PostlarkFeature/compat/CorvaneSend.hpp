// CorvaneSend.hpp - the send route's logic: a JSON send request in, a status and JSON body out.
#pragma once

#include "compose/APIContext.hpp"
#include "compose/MessageSubmission.hpp"
#include "model/EmailMessage.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// POST /api/v1/send without the HTTP: decodes the body, submits it to the mailbox "api"
/// (`MessageSubmission`: composed, stored, tagged; the store wakes pending waits) and calls the
/// context's `onDataChanged` once something was stored.
///
/// `handle` never throws; every failure is an outcome with status 400 or 500 and an {"Error": ...}
/// body. It calls the store, which blocks: run it on the shared task pool. Holds no state.
struct CorvaneSend {
    /// The answer: status and JSON body, for the route's JSON writer. A success is 200 {"ID": id};
    /// a failure {"Error": text}, plus "ID" when the message was stored but its tags were not.
    struct Outcome {
        int status = 200;
        nlohmann::json body;
        /// For a 500: the store's error, for the log (never sent).
        std::string failure = {};
    };

    /// The two store calls the route makes. Normally the context's store; tests may interpose to
    /// make one fail.
    using StoreCalls = MessageSubmission::StoreCalls;

    static Outcome handle(const APIContext& context, std::string_view body);
    static Outcome handle(const APIContext& context, std::string_view body, const StoreCalls& calls);
};

} // namespace postlark
