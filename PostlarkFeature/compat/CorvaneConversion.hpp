// CorvaneConversion.hpp - stored messages as the compatibility API's summaries and details.
#pragma once

#include "compat/CorvaneRecords.hpp"
#include "model/Date.hpp"
#include "model/EmailMessage.hpp"
#include "model/RawHeaders.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postlark {

/// Turns a stored record and its raw header block into the compatibility API's records, with
/// dates in RFC 3339. Pure functions that never fail; safe from any thread (local zones read the C
/// library's current zone).
struct CorvaneConversion {
    /// The zone a date is written in: the machine's local zone at that instant (what the routes
    /// use), or a fixed offset in seconds east of UTC.
    struct Zone {
        std::optional<long> fixedOffset;

        static Zone local() { return Zone{}; }
        static Zone fixed(long secondsEastOfUTC) { return Zone{secondsEastOfUTC}; }
    };

    static CorvaneMessageSummary makeSummary(const EmailMessage& message, const RawHeaders& headers,
                                             Zone zone = Zone::local());
    /// The same with the snippet given (light records keep theirs: `EmailStorage::snippet`).
    static CorvaneMessageSummary makeSummary(const EmailMessage& message, const RawHeaders& headers,
                                             std::string snippet, Zone zone = Zone::local());
    static CorvaneMessageDetail makeDetail(const EmailMessage& message, const RawHeaders& headers,
                                           Zone zone = Zone::local());
    static CorvaneEnvelope makeEnvelope(const EmailMessage& message, const RawHeaders& headers);
    static CorvaneAttachment makeAttachment(const EmailAttachment& attachment);

    /// Every address of every field of that name, in file order; nothing de-duplicated.
    static std::vector<CorvaneAddress> addressList(const RawHeaders& headers, std::string_view name);
    /// The Bcc addresses, then each envelope recipient (once, ignoring case) that no To, Cc or Bcc
    /// address names, with an empty name.
    static std::vector<CorvaneAddress> bccAddresses(const EmailMessage& message, const RawHeaders& headers,
                                                    const std::vector<CorvaneAddress>& to,
                                                    const std::vector<CorvaneAddress>& cc);
    /// Blanks trimmed, one "<" and one ">" removed; nothing when nothing is left.
    static std::optional<std::string> stripAngleBrackets(const std::optional<std::string>& value);
    /// The texts between angle brackets, blanks trimmed, empty ones dropped.
    static std::vector<std::string> unsubscribeLinks(std::string_view header);
    static CorvaneListUnsubscribe makeListUnsubscribe(const RawHeaders& headers);

    /// RFC 3339 text with microseconds (trailing zeros dropped) and the zone's offset ("Z" for 0).
    /// Local zones follow the C library's current zone: the routes call tzset() once per request.
    static std::string rfc3339(Date date, Zone zone);
    /// "" for 0, else "." and the six digits without trailing zeros.
    static std::string fractionText(long microseconds);
    /// "Z" for 0, else "+HH:MM" or "-HH:MM"; leftover seconds dropped.
    static std::string offsetText(long secondsEastOfUTC);
};

} // namespace postlark
