// CollapsedWhitespace.hpp - one-line forms of text: white-space runs made single spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace postlark {

/// `text` with every run of ICU's \s (the White_Space property) made one space and the white space
/// and line breaks at both ends removed; a text of white space alone gives "". The same as ICU's
/// replace-all of "\s+" with " " followed by trimming. Linear; any thread; never fails.
std::string collapsedWhitespace(std::string_view text);

/// The first step of `collapsedWhitespace` alone (nothing trimmed), stopping after the character
/// that brings the output to `outputLimit` bytes: the output is then a prefix of the whole result,
/// and `complete` tells whether the text was used up (a white-space run that reaches the end
/// counts as used up). For callers that need only the start of a long text.
std::string collapsedWhitespaceRuns(std::string_view text, std::size_t outputLimit, bool& complete);

} // namespace postlark
