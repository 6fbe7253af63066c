// AppVersion.cpp - the application's version text.
#include "platform/AppVersion.hpp"

namespace postlark {

std::string_view applicationVersion() {
    return POSTLARK_VERSION;
}

} // namespace postlark
