// RelocationError.hpp - why moving the program into ~/Applications did not happen.
#pragma once

#include <string>
#include <utility>

namespace postlark {

/// A failed relocation, with the sentence shown to the user. A plain value; copyable.
class RelocationError {
public:
    enum class Kind {
        /// An older copy at the destination could not be moved to the Trash; payload: the folder's
        /// display name.
        replaceRefused,
        /// Payload: the complete message.
        copyFailed,
        sandboxed,
        alreadyInstalled,
        noWritableApplicationsFolder,
        /// Kept for completeness: with no interactive fallback there is nothing to cancel.
        replaceCancelled,
    };

    explicit RelocationError(Kind kind, std::string payload = {})
        : kind_(kind), payload_(std::move(payload)) {}

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

    /// The user-facing sentence.
    std::string description() const;

    bool operator==(const RelocationError&) const = default;

private:
    Kind kind_;
    std::string payload_;
};

} // namespace postlark
