// SenderAddress.cpp - the address "Copy Sender Address" copies from a message.
#include "inbox/SenderAddress.hpp"

#include "model/AddressParser.hpp"
#include "model/EmailMessage.hpp"

#include <optional>

namespace postlark {

namespace {

/// Spaces and tabs (general category Zs and U+0009); line breaks stay.
bool isBlank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

/// Whether the first "<" of `value` (at `angle`) stands inside a quoted string or a comment, found
/// in one pass: quotes and parentheses nest as in a header, a backslash escapes the next character.
bool isQuotedOrCommented(const QString& value, qsizetype angle) {
    bool quoted = false;
    int commentDepth = 0;
    for (qsizetype i = 0; i < angle; ++i) {
        const QChar c = value[i];
        if ((quoted || commentDepth > 0) && c == u'\\') {
            ++i;
            continue;
        }
        if (quoted) {
            quoted = c != u'"';
        } else if (c == u'(') {
            ++commentDepth;
        } else if (commentDepth > 0) {
            if (c == u')')
                --commentDepth;
        } else if (c == u'"') {
            quoted = true;
        }
    }
    return quoted || commentDepth > 0;
}

} // namespace

QString senderAddress(const EmailMessage& message) {
    const QString raw = QString::fromStdString(message.shownSender());
    const qsizetype open = raw.indexOf(u'<');
    const qsizetype close = raw.indexOf(u'>');
    // A "<" inside a display name such as "Smith <ops>" would otherwise give its text.
    if (open >= 0 && isQuotedOrCommented(raw, open))
        if (std::optional<EmailAddress> parsed = AddressParser::firstAddress(raw.toStdString()))
            return QString::fromStdString(parsed->address);
    if (open >= 0 && close >= 0 && open < close)
        return raw.mid(open + 1, close - open - 1);
    return trimmedBlanks(raw);
}

} // namespace postlark
