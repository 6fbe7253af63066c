// ErrorDescription.cpp - the one-line description of a failure that status lines show.
#include "inbox/ErrorDescription.hpp"

#include <filesystem>
#include <system_error>

namespace postlark {

std::string localizedDescription(const std::exception& error) {
    try {
        if (const auto* system = dynamic_cast<const std::system_error*>(&error))
            return system->code().message();
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace postlark
