// CorvaneMessageBuildError.hpp - why a decoded send request could not be turned into a message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace postlark {

/// The one failure of `CorvaneMessageBuilder::build`, thrown as an exception. `description()` is
/// the text the send route and the send tool put after "error building message: ". A plain value;
/// safe to copy between threads.
class CorvaneMessageBuildError : public std::runtime_error {
public:
    enum class Kind {
        /// An attachment's content is not Base64 even after dropping foreign characters.
        undecodableAttachment,
        /// No sender, or a sender whose address is blank.
        fromNotSet,
        /// A header name that is not a token, or a line break or NUL where it would reach the
        /// header block as written.
        unsafeHeader,
    };

    /// "attachment " + filename + " is not valid base64"; the name exactly as the request gave it.
    static CorvaneMessageBuildError undecodableAttachment(std::string_view filename);
    /// "from not set".
    static CorvaneMessageBuildError fromNotSet();
    /// "header name " + name + " is not valid".
    static CorvaneMessageBuildError invalidHeaderName(std::string_view name);
    /// member + " contains a line break or NUL", where member names the request's JSON member
    /// ("From", "To", "Subject", "Headers", "Attachments", ...).
    static CorvaneMessageBuildError lineBreakOrNUL(std::string_view member);

    Kind kind() const { return kind_; }
    std::string description() const { return what(); }

private:
    CorvaneMessageBuildError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}

    Kind kind_;
};

} // namespace postlark
