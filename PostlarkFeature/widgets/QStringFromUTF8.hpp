// QStringFromUTF8.hpp - UTF-8 text of the core (std::string, std::string_view) as a QString.
#pragma once

#include <QString>

#include <string_view>

namespace postlark {

/// `text` decoded as UTF-8; invalid bytes (mail text may hold them) become U+FFFD, and an embedded
/// NUL is kept rather than ending the text. Any thread; never throws.
inline QString qStringFromUTF8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace postlark
