// MCPMessageJSON.hpp - how the agent tools and the wait route describe a captured message.
#pragma once

#include "agent/JSONValue.hpp"
#include "model/EmailMessage.hpp"
#include "model/RawHeaders.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postlark {

/// The two shapes in which agents see a message: a short summary for lists and waits, and a detail
/// for reading one message, with each body cut to a budget of user-perceived characters. Members
/// without a value are left out, never written as null; empty lists are left out too.
///
/// Pure functions of their arguments: no store, no files (the caller reads the raw header block),
/// safe on any thread, nothing thrown but allocation failure. Linear in the message's size.
struct MCPMessageJSON {
    /// One member under assembly: a key and its value, or nothing to leave it out.
    using Pair = std::pair<std::string, std::optional<JSONValue>>;

    /// id, mailbox, from, to, subject, date, read; size_bytes, attachments, tags and preview when
    /// they exist.
    static JSONValue summary(const EmailMessage& message);
    /// The whole message for reading: addresses from `headers` (an empty set falls back to the
    /// envelope), bodies cut to `budget` characters each (0 or less: no cut), attachment objects
    /// and the number of distinct links.
    static JSONValue detail(const EmailMessage& message, const RawHeaders& headers, std::int64_t budget);
    /// `text` itself when it has at most `budget` characters (or the budget is 0 or less), else the
    /// truncation object naming `label` ("text" or "html") in its note.
    static JSONValue body(std::string_view text, std::int64_t budget, std::string_view label);
    /// filename, part_id, mime_type, size_bytes; "inline" only when true; content_id when present.
    static JSONValue attachment(const EmailAttachment& attachment);
    /// An object of the pairs that hold a value.
    static JSONValue compact(std::vector<Pair> pairs);
};

} // namespace postlark
