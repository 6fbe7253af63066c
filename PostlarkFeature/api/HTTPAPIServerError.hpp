// HTTPAPIServerError.hpp - why the HTTP API listener refused to start.
#pragma once

#include <stdexcept>
#include <string>

namespace postlark {

/// The listener's own start error. Its one case: the API was asked to bind an address that other
/// machines can reach while no access token is configured. Carries the configured address.
class HTTPAPIServerError : public std::runtime_error {
public:
    enum class Kind { tokenRequiredForNonLoopbackBind };

    static HTTPAPIServerError tokenRequiredForNonLoopbackBind(std::string address);

    Kind kind() const { return kind_; }
    const std::string& address() const { return address_; }
    /// The user-facing text (also what()).
    std::string errorDescription() const { return what(); }

    friend bool operator==(const HTTPAPIServerError& a, const HTTPAPIServerError& b) {
        return a.kind_ == b.kind_ && a.address_ == b.address_;
    }

private:
    HTTPAPIServerError(Kind kind, std::string address, const std::string& description);

    Kind kind_;
    std::string address_;
};

} // namespace postlark
