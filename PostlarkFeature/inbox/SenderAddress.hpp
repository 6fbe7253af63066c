// SenderAddress.hpp - the address "Copy Sender Address" copies from a message.
#pragma once

#include <QString>

namespace postlark {

struct EmailMessage;

/// From the From header (any letter case) or else the envelope sender, the text strictly between
/// the first "<" and the first ">" when the "<" comes first, else the whole value without spaces
/// and tabs at its ends. When that "<" lies inside a quoted string or a comment, the address a
/// parser finds in the value instead, when there is one. Any thread; never throws.
QString senderAddress(const EmailMessage& message);

} // namespace postlark
