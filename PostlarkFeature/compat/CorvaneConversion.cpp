// CorvaneConversion.cpp - stored messages as the compatibility API's summaries and details.
#include "compat/CorvaneConversion.hpp"

#include "model/AddressParser.hpp"
#include "store/MessageSnippet.hpp"
#include "text/CaseFolding.hpp"
#include "text/Graphemes.hpp"
#include "text/UTF8.hpp"
#include "text/UnicodeSets.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <unordered_set>

namespace postlark {

namespace {

// Each attachment goes into exactly one of the two lists, matching `inlineParts` against
// `isInline()`, and keeps its stored order; `makeDetail` calls this twice, with false for
// "Attachments" and true for "Inline".
std::vector<CorvaneAttachment> convertedAttachments(const EmailMessage& message, bool inlineParts) {
    std::vector<CorvaneAttachment> converted;
    for (const auto& attachment : message.attachments)
        if (attachment.isInline() == inlineParts)
            converted.push_back(CorvaneConversion::makeAttachment(attachment));
    return converted;
}

// Summaries pass To, Cc and Bcc through here, so an empty list becomes no list, which
// `optionalAddresses` writes as JSON null instead of []. Details keep their empty arrays.
std::optional<std::vector<CorvaneAddress>> unlessEmpty(std::vector<CorvaneAddress> addresses) {
    if (addresses.empty())
        return std::nullopt;
    return addresses;
}

/// Calendar fields of one instant; all 0 when the C library cannot break it down.
struct BrokenDownTime {
    // When the break-down fails, these zeros reach `rfc3339` as "0000-00-00T00:00:00", and the
    // zero offset is written as "Z".
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long offset = 0;
};

// A fixed offset is applied by shifting the instant and breaking it down as UTC, so the fields are
// the wall clock at that offset. For example, instant 0 with offset 3600 gives 1970-01-01
// 01:00:00, offset 3600. A local zone uses `localtime_r`, and `tm_gmtoff` gives that zone's offset
// at that instant.
BrokenDownTime breakDown(double wholeSeconds, const CorvaneConversion::Zone& zone) {
    BrokenDownTime result;
    // Far outside any year the C library can name; also keeps the cast below defined.
    constexpr double limit = 1e15;
    // A NaN, an infinity or a magnitude above 1e15 returns the all-zero fields without calling the
    // C library.
    if (!std::isfinite(wholeSeconds) || std::fabs(wholeSeconds) > limit)
        return result;
    auto instant = static_cast<std::time_t>(wholeSeconds);
    std::tm parts{};
    if (zone.fixedOffset) {
        std::time_t shifted = instant + *zone.fixedOffset;
        if (!gmtime_r(&shifted, &parts))
            return result;
        result.offset = *zone.fixedOffset;
    } else {
        if (!localtime_r(&instant, &parts))
            return result;
        result.offset = parts.tm_gmtoff;
    }
    // `std::tm` counts years from 1900 and months from 0, so both are shifted to calendar numbers
    // here.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    return result;
}

} // namespace

// MARK: - Records

CorvaneMessageSummary CorvaneConversion::makeSummary(const EmailMessage& message, const RawHeaders& headers,
                                                     Zone zone) {
    // The snippet is computed from the message; the overload below takes a stored one instead.
    return makeSummary(message, headers, MessageSnippet::of(message), zone);
}

CorvaneMessageSummary CorvaneConversion::makeSummary(const EmailMessage& message, const RawHeaders& headers,
                                                     std::string snippet, Zone zone) {
    // The envelope is built once, and its vectors are moved into the record.
    CorvaneEnvelope envelope = makeEnvelope(message, headers);
    std::int64_t attachments = 0;
    for (const auto& attachment : message.attachments)
        attachments += attachment.isInline() ? 0 : 1;
    return CorvaneMessageSummary{
        .attachments = attachments,
        .bcc = unlessEmpty(std::move(envelope.bcc)),
        .cc = unlessEmpty(std::move(envelope.cc)),
        .created = rfc3339(message.receivedAt, zone),
        .from = std::move(envelope.from),
        .id = message.id.string(),
        .messageID = std::move(envelope.messageID),
        .read = message.isRead,
        .replyTo = std::move(envelope.replyTo),
        .size = message.size.value_or(0),
        .snippet = std::move(snippet),
        .subject = message.subject,
        .tags = std::move(envelope.tags),
        .to = unlessEmpty(std::move(envelope.to)),
        .username = std::move(envelope.username),
    };
}

CorvaneMessageDetail CorvaneConversion::makeDetail(const EmailMessage& message, const RawHeaders& headers,
                                                   Zone zone) {
    CorvaneEnvelope envelope = makeEnvelope(message, headers);
    // The text prefers `textBody`, then falls back to `plainTextBody`, then to an empty string.
    std::string text = message.textBody ? *message.textBody : message.plainTextBody.value_or("");
    return CorvaneMessageDetail{
        .attachments = convertedAttachments(message, false),
        .bcc = std::move(envelope.bcc),
        .cc = std::move(envelope.cc),
        .date = rfc3339(message.receivedAt, zone),
        .from = std::move(envelope.from),
        .html = message.htmlBody.value_or(""),
        .id = message.id.string(),
        .inlineParts = convertedAttachments(message, true),
        .listUnsubscribe = makeListUnsubscribe(headers),
        .messageID = std::move(envelope.messageID),
        .replyTo = std::move(envelope.replyTo),
        .returnPath = std::move(envelope.returnPath),
        .size = message.size.value_or(0),
        .subject = message.subject,
        .tags = std::move(envelope.tags),
        .text = std::move(text),
        .to = std::move(envelope.to),
        .username = std::move(envelope.username),
    };
}

// The Bcc list is built after To and Cc because it needs them to find envelope recipients that no
// header names.
CorvaneEnvelope CorvaneConversion::makeEnvelope(const EmailMessage& message, const RawHeaders& headers) {
    CorvaneEnvelope envelope;
    envelope.to = addressList(headers, "To");
    envelope.cc = addressList(headers, "Cc");
    auto from = addressList(headers, "From");
    // Only the first parsed From address is used. With no parseable From header, the envelope
    // sender stands in with an empty name.
    envelope.from = from.empty() ? CorvaneAddress{"", message.envelopeFrom} : std::move(from.front());
    envelope.replyTo = addressList(headers, "Reply-To");
    envelope.bcc = bccAddresses(message, headers, envelope.to, envelope.cc);
    // A Message-Id that is empty after bracket stripping also falls back to the lower-cased record
    // id with "@postlark" appended.
    if (auto messageID = stripAngleBrackets(headers.value("Message-Id")))
        envelope.messageID = std::move(*messageID);
    else
        envelope.messageID = CaseFolding::asciiLowercased(message.id.string()) + "@postlark";
    envelope.returnPath = stripAngleBrackets(headers.value("Return-Path")).value_or(message.envelopeFrom);
    // A trashed message reports the folder it came from (empty when none is recorded); any other
    // message reports its current folder.
    envelope.username = message.isInTrash() ? message.originalFolder.value_or("") : message.folder;
    envelope.tags = message.tags();
    return envelope;
}

// Without checksums the record gets a default `CorvaneChecksums`, and a missing content ID becomes
// "".
CorvaneAttachment CorvaneConversion::makeAttachment(const EmailAttachment& attachment) {
    CorvaneChecksums checksums;
    if (attachment.checksums)
        checksums = CorvaneChecksums{attachment.checksums->md5, attachment.checksums->sha1,
                                     attachment.checksums->sha256};
    return CorvaneAttachment{
        .checksums = std::move(checksums),
        .contentID = attachment.contentID.value_or(""),
        .contentType = attachment.mimeType,
        .fileName = attachment.fileName,
        .partID = attachment.partID,
        .size = attachment.size,
    };
}

// MARK: - Header-derived values

std::vector<CorvaneAddress> CorvaneConversion::addressList(const RawHeaders& headers, std::string_view name) {
    std::vector<CorvaneAddress> addresses;
    // Each field of that name is parsed separately, and empty fields are skipped before parsing.
    // Every parsed address is appended, so the same address listed twice appears twice.
    for (const auto& value : headers.values(name)) {
        if (value.empty())
            continue;
        for (auto& address : AddressParser::parseList(value))
            addresses.push_back(CorvaneAddress{std::move(address.name), std::move(address.address)});
    }
    return addresses;
}

std::vector<CorvaneAddress> CorvaneConversion::bccAddresses(const EmailMessage& message,
                                                            const RawHeaders& headers,
                                                            const std::vector<CorvaneAddress>& to,
                                                            const std::vector<CorvaneAddress>& cc) {
    std::vector<CorvaneAddress> bcc = addressList(headers, "Bcc");
    std::unordered_set<std::string> named;
    for (const auto* list : std::initializer_list<const std::vector<CorvaneAddress>*>{&to, &cc, &bcc})
        for (const auto& address : *list)
            named.insert(CaseFolding::lowercased(address.address));
    for (const auto& recipient : message.recipients) {
        std::string lowered = CaseFolding::lowercased(recipient);
        // A recipient that lower-cases to nothing is skipped, so no empty address is added.
        if (lowered.empty())
            continue;
        if (named.insert(std::move(lowered)).second)
            bcc.push_back(CorvaneAddress{"", recipient});
    }
    return bcc;
}

// The value is trimmed first, then at most one "<" and one ">" are removed, each independently. So
// " <id@host> " gives "id@host", "<id" gives "id", and "<>" gives nothing, which lets
// `makeEnvelope` use its fallback.
std::optional<std::string> CorvaneConversion::stripAngleBrackets(const std::optional<std::string>& value) {
    if (!value)
        return std::nullopt;
    std::string_view text = UnicodeSets::trimmed(*value, UnicodeSets::isBlank);
    if (text.starts_with('<'))
        text.remove_prefix(1);
    if (text.ends_with('>'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

// `open` holds the text since the last "<". A second "<" before a ">" restarts it, a ">" with
// nothing open is ignored, and unclosed text at the end is dropped. Text outside brackets never
// counts. For example, "<a>, < b >" gives "a" and "b", and "<x<y>" gives only "y".
std::vector<std::string> CorvaneConversion::unsubscribeLinks(std::string_view header) {
    std::vector<std::string> links;
    std::optional<std::string> open;
    for (char c : header) {
        if (c == '<') {
            open.emplace();
        } else if (c == '>') {
            if (!open)
                continue;
            std::string_view link = UnicodeSets::trimmed(*open, UnicodeSets::isBlank);
            if (!link.empty())
                links.emplace_back(link);
            open.reset();
        } else if (open) {
            open->push_back(c);
        }
    }
    return links;
}

CorvaneListUnsubscribe CorvaneConversion::makeListUnsubscribe(const RawHeaders& headers) {
    // The header is parsed before it is moved into the record. A missing header gives "" and no
    // links, and `errors` is always "".
    std::string header = headers.value("List-Unsubscribe").value_or("");
    std::vector<std::string> links = unsubscribeLinks(header);
    return CorvaneListUnsubscribe{
        .errors = "",
        .header = std::move(header),
        .headerPost = headers.value("List-Unsubscribe-Post").value_or(""),
        .links = std::move(links),
    };
}

// MARK: - Value formats

std::string CorvaneConversion::rfc3339(Date date, Zone zone) {
    // The fraction is taken after `floor`, so it is never negative. For example, -0.25 s becomes
    // whole -1 with 750000 µs, written as ":59.75". Rounding can reach a full second: 1.9999996 s
    // gives 999999.6 µs, which rounds to 1000000, so it carries into whole 2 with no fraction. A
    // non-finite value skips rounding and keeps 0 µs.
    const double seconds = date.unixSeconds();
    double whole = std::floor(seconds);
    long microseconds = 0;
    if (std::isfinite(whole)) {
        // lround rounds halves away from zero.
        microseconds = std::lround((seconds - whole) * 1e6);
        if (microseconds >= 1000000) {
            microseconds = 0;
            whole += 1;
        }
    }
    const BrokenDownTime parts = breakDown(whole, zone);
    // The 1e15-second limit in `breakDown` keeps the year to at most eight digits and a sign, well
    // within 64 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.year, parts.month, parts.day,
                  parts.hour, parts.minute, parts.second);
    return text + fractionText(microseconds) + offsetText(parts.offset);
}

// `microseconds` is in 0…999999 here. Zero-padding to six digits keeps leading zeros, so 5 gives
// ".000005" and 120000 gives ".12". Because the value is non-zero, the trimming loop stops at a
// non-zero digit before reaching ".".
std::string CorvaneConversion::fractionText(long microseconds) {
    if (microseconds == 0)
        return "";
    char digits[32];
    std::snprintf(digits, sizeof digits, "%06ld", microseconds);
    std::string text = std::string(".") + digits;
    while (text.back() == '0')
        text.pop_back();
    return text;
}

// Hours and minutes come from the absolute value, and the sign is written separately. For example,
// -12600 gives "-03:30" and 3661 gives "+01:01", with the extra second dropped.
std::string CorvaneConversion::offsetText(long secondsEastOfUTC) {
    if (secondsEastOfUTC == 0)
        return "Z";
    const long magnitude = std::labs(secondsEastOfUTC);
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", secondsEastOfUTC > 0 ? '+' : '-', magnitude / 3600,
                  magnitude % 3600 / 60);
    return text;
}

} // namespace postlark
