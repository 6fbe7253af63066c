// AppVersion.hpp - the application's version text.
#pragma once

#include <string_view>

namespace postlark {

/// The version of this build ("1.0"), taken from the project's version in CMake: its one home.
std::string_view applicationVersion();

} // namespace postlark
