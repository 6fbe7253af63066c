// RelocationService.hpp - what the install-location notice asks of the relocator.
#pragma once

#include "shell/RelocationError.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

class QObject;

namespace postlark {

/// The moves the install-location notice offers: whether a move is possible, where to, the move
/// itself and the reopening. `AppRelocator` is the real one; the notice's tests supply their own.
/// Called on the main thread only.
class RelocationService {
public:
    /// The new copy's path, or why there is none.
    using Result = std::variant<std::filesystem::path, RelocationError>;

    virtual ~RelocationService() = default;

    /// Whether a move can be offered. May create ~/Applications.
    virtual bool canRelocate() = 0;
    /// The folder a move goes to; none when it cannot be written.
    virtual std::optional<std::filesystem::path> destinationFolder() = 0;
    /// Starts the move and returns at once; `done` runs later on the main thread, unless `context`
    /// was destroyed in the meantime (the move itself still completes).
    virtual void relocate(QObject* context, std::function<void(const Result&)> done) = 0;
    /// Opens the moved copy as a new process and ends this one, or keeps running when it can't.
    virtual void relaunch(const std::filesystem::path& target) = 0;
};

} // namespace postlark
