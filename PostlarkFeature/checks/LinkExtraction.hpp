// LinkExtraction.hpp - the http and https addresses a message links to.
#pragma once

#include "model/EmailMessage.hpp"

#include <string>
#include <vector>

namespace postlark {

/// The http and https addresses of a message, first-seen order, each once (exact comparison): every
/// href value of the HTML body, then every src value, then the bare addresses of the text body.
/// Attribute values have "&amp;" and "&#38;" turned into "&" and are trimmed; only the scheme test
/// ignores case. Linear in the size of the bodies; pure and thread-safe; never fails.
std::vector<std::string> extractLinks(const EmailMessage& message);

} // namespace postlark
