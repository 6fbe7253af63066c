// CorvaneMessageBuildError.cpp - why a decoded send request could not be turned into a message.
#include "compose/CorvaneMessageBuildError.hpp"

namespace postlark {

// The filename goes into the text exactly as the request gave it, with no quoting, and may be
// empty.
CorvaneMessageBuildError CorvaneMessageBuildError::undecodableAttachment(std::string_view filename) {
    return {Kind::undecodableAttachment, "attachment " + std::string(filename) + " is not valid base64"};
}

CorvaneMessageBuildError CorvaneMessageBuildError::fromNotSet() {
    return {Kind::fromNotSet, "from not set"};
}

// A bad name and a line break or NUL share Kind::unsafeHeader, so only the description tells the
// two cases apart.
CorvaneMessageBuildError CorvaneMessageBuildError::invalidHeaderName(std::string_view name) {
    return {Kind::unsafeHeader, "header name " + std::string(name) + " is not valid"};
}

// The member is a fixed JSON member name chosen by the caller, not the offending value.
CorvaneMessageBuildError CorvaneMessageBuildError::lineBreakOrNUL(std::string_view member) {
    return {Kind::unsafeHeader, std::string(member) + " contains a line break or NUL"};
}

} // namespace postlark
