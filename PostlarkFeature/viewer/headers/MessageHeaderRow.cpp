// MessageHeaderRow.cpp - the sender and recipient rows of the message header, as plain values.
#include "viewer/headers/MessageHeaderRow.hpp"

#include "text/CaseFolding.hpp"
#include "text/MediumDateTime.hpp"
#include "text/NamedAddress.hpp"

namespace postlark {

namespace {

// The display name may be absent; the address is what `NamedAddress::split` returns.
MessageHeaderRow row(std::string label, std::string_view value) {
    NamedAddress split = NamedAddress::split(value);
    return {std::move(label), std::move(split.name), std::move(split.address)};
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    // The separator goes only between parts, so an empty list gives an empty string and a single
    // part is returned unchanged.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text.append(separator);
        text.append(parts[i]);
    }
    return text;
}

} // namespace

std::optional<std::string> MessageHeaderRow::headerValue(const EmailMessage& message, std::string_view name) {
    // The first matching key in the map's iteration order wins.
    for (const auto& [key, value] : message.headers) {
        if (CaseFolding::equalIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::string MessageHeaderRow::title(const EmailMessage& message) {
    // Only an empty subject gets the placeholder; a subject of spaces is returned as it is.
    return message.subject.empty() ? std::string("(No Subject)") : message.subject;
}

std::string MessageHeaderRow::captureTime(const EmailMessage& message) {
    return MediumDateTime::shared().format(message.receivedAt.unixSeconds());
}

std::vector<MessageHeaderRow> MessageHeaderRow::rows(const EmailMessage& message) {
    std::vector<MessageHeaderRow> rows;
    rows.push_back(row("from:", message.shownSender()));
    const auto to = headerValue(message, "To");
    // A To header that exists but is empty is still used, giving an empty "to:" row; only a
    // missing header falls back to the recipients.
    rows.push_back(row("to:", to ? *to : joined(message.recipients, ", ")));
    // The optional rows always come in this order: Reply-To, Cc, Bcc. Each one appears only if its
    // header is present and not empty.
    for (const auto& [name, label] : {std::pair{"Reply-To", "reply-to:"}, {"Cc", "cc:"}, {"Bcc", "bcc:"}}) {
        if (const auto value = headerValue(message, name); value && !value->empty())
            rows.push_back(row(label, *value));
    }
    return rows;
}

} // namespace postlark
