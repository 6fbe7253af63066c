// AppVersion.cpp - the application's version text.
#include "platform/AppVersion.hpp"

#include "platform/BuildConfiguration.hpp"

namespace postlark {

std::string_view applicationVersion() {
#ifdef POSTLARK_VERSION
    return POSTLARK_VERSION;
#else
    return {};
#endif
}

} // namespace postlark
