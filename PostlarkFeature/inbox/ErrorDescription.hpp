// ErrorDescription.hpp - the one-line description of a failure that status lines show.
#pragma once

#include <exception>
#include <string>

namespace postlark {

/// What a status line says about `error`: the system's message for file-system and system errors
/// ("No such file or directory", without the library's prefix and paths), the error's own text for
/// every other (the store's errors are written to be shown). Never throws.
std::string localizedDescription(const std::exception& error);

} // namespace postlark
