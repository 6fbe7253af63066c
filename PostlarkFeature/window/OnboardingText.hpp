// OnboardingText.hpp - the endpoint and example configuration texts of the first-run card.
#pragma once

#include "model/ServerConfiguration.hpp"
#include "window/OnboardingSnippet.hpp"

#include <QString>

namespace postlark {

/// Pure functions from the listener settings to the texts the onboarding card shows and copies. The
/// bind address is used as stored (no trimming, no brackets around IPv6); only an empty address and
/// "0.0.0.0", which a client cannot connect to, become the loopback address. Ports are plain decimal
/// without grouping.
///
/// Threading: any thread. Ownership: values. Errors: none.
struct OnboardingText {
    /// The host a client should connect to.
    static QString displayHost(const ServerConfiguration& configuration);
    /// "host:port".
    static QString endpointLine(const ServerConfiguration& configuration);
    /// The snippet's lines joined by line feeds, without one after the last.
    static QString snippetText(OnboardingSnippet snippet, const ServerConfiguration& configuration);
};

} // namespace postlark
