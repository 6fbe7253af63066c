// ComposedMessage.hpp - a message composed from a send request, ready for the store.
#pragma once

#include <string>
#include <vector>

namespace postlark {

/// What `CorvaneMessageBuilder::build` gives: the raw message and what the store needs besides it.
/// A plain value; the caller stores `raw` with the envelope and folder, then sets `tags`.
struct ComposedMessage {
    /// Header block, empty line, body; every line break CR LF.
    std::string raw;
    /// The Message-Id without angle brackets.
    std::string messageID;
    /// The sender's address, blanks trimmed.
    std::string envelopeFrom;
    /// To, Cc and Bcc addresses, each once (first spelling wins), in order of first appearance.
    std::vector<std::string> recipients;
    /// The mailbox to store into; a safe path component.
    std::string folder;
    /// The normalised tags, as the X-Tags field shows them.
    std::vector<std::string> tags;
};

} // namespace postlark
