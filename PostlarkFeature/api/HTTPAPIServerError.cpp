// HTTPAPIServerError.cpp - why the HTTP API listener refused to start.
#include "api/HTTPAPIServerError.hpp"

#include <utility>

namespace postlark {

// The description becomes what(); kind and address are kept for equality and callers.
HTTPAPIServerError::HTTPAPIServerError(Kind kind, std::string address, const std::string& description)
    : std::runtime_error(description), kind_(kind), address_(std::move(address)) {}

HTTPAPIServerError HTTPAPIServerError::tokenRequiredForNonLoopbackBind(std::string address) {
    // The message names the refused address and tells the user both ways out: configure a token,
    // or return to the loopback address.
    std::string text =
        "The HTTP API can't bind " + address +
        " without an access token. Anything that reaches this port can read and delete captured "
        "mail, so a token is required whenever the API is reachable from outside this computer. "
        "Generate one in Settings under HTTP API, or set the API bind address back to 127.0.0.1.";
    return HTTPAPIServerError(Kind::tokenRequiredForNonLoopbackBind, std::move(address), text);
}

} // namespace postlark
