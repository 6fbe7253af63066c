// CommandLine.cpp - what the program's arguments ask for: run, print the usage or the version, or refuse.
#include "CommandLine.hpp"

#include "platform/AppPaths.hpp"
#include "platform/AppVersion.hpp"

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

namespace postlark {

namespace {

// What QGuiApplication, QApplication and the xcb platform take out of argv before the program sees
// it, with one dash or two. These take the next argument as their value.
constexpr std::array<std::string_view, 16> qtOptionsWithValue = {"-platform",
                                                                 "-platformpluginpath",
                                                                 "-platformtheme",
                                                                 "-plugin",
                                                                 "-qwindowgeometry",
                                                                 "-qwindowicon",
                                                                 "-qwindowtitle",
                                                                 "-geometry",
                                                                 "-title",
                                                                 "-icon",
                                                                 "-session",
                                                                 "-display",
                                                                 "-name",
                                                                 "-visual",
                                                                 "-style",
                                                                 "-stylesheet"};
// Qt options that take no value, so only the option itself is skipped.
constexpr std::array<std::string_view, 6> qtFlags = {"-reverse", "-testability", "-widgetcount",
                                                     "-nograb",  "-dograb",      "-qmljsdebugger"};
// These also come as "-style=Fusion".
constexpr std::array<std::string_view, 3> qtOptionsWithJoinedValue = {
    "-style=", "-stylesheet=", "-qmljsdebugger="};

// Exact match against the list. Prefixes are handled separately through qtOptionsWithJoinedValue.
template <std::size_t N> bool isOneOf(std::string_view option, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), option) != names.end();
}

} // namespace

// Scans left to right and stops at the first decision. "-platform offscreen --version" skips the
// Qt option and its value and prints the version, while "foo --help" is refused at "foo". The
// first argument is checked too, so `arguments` must not include the program name.
CommandLine CommandLine::parse(std::span<const char* const> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // Only the two-dash spellings count. "-help" falls through to the option checks, matches
        // no Qt option and is refused.
        if (argument == "--help")
            return {Action::printHelp, {}};
        if (argument == "--version")
            return {Action::printVersion, {}};
        // Any bare word is refused, except a value that the ++i below has already skipped.
        if (!argument.starts_with('-'))
            return {Action::refuse, "unexpected argument '" + std::string(argument) + "'"};
        // Qt reads "--platform" as "-platform".
        const std::string_view option = argument.starts_with("--") ? argument.substr(1) : argument;
        if (isOneOf(option, qtOptionsWithValue)) {
            // When a value option is the last argument, ++i moves past the end, the loop ends and
            // no error is reported.
            ++i; // its value
            continue;
        }
        // A prefix match, so "-style=Fusion" and "--style=Fusion" are both skipped as one
        // argument.
        const bool joined = std::any_of(qtOptionsWithJoinedValue.begin(), qtOptionsWithJoinedValue.end(),
                                        [&](std::string_view prefix) { return option.starts_with(prefix); });
        if (joined || isOneOf(option, qtFlags))
            continue;
        return {Action::refuse, "unknown option '" + std::string(argument) + "'"};
    }
    // Reached when every argument was accepted, including the case of no arguments at all.
    return {};
}

// The stored paths are computed on each call, so the text shows the locations that AppPaths gives
// at that moment.
std::string CommandLine::usage() {
    return "Usage: postlark [--help | --version]\n"
           "\n"
           "Postlark catches the mail of the software you develop: it accepts every message sent to its\n"
           "SMTP listener (127.0.0.1:1025 unless set otherwise), relays nothing and keeps the mail on disk,\n"
           "to be read in its window (without a display it runs headless) and over its optional local\n"
           "HTTP API.\n"
           "\n"
           "Settings are made in the settings window (Edit > Settings...) and kept in\n"
           "  " +
           AppPaths::defaultsFile().string() +
           "\n"
           "Captured mail is stored in\n"
           "  " +
           AppPaths::storeRoot().string() +
           "\n"
           "\n"
           "Options:\n"
           "  --help     print this usage and exit\n"
           "  --version  print the version and exit\n"
           "Qt's own options, such as -platform offscreen, are accepted too.\n";
}

// The program name, one space, and the version from applicationVersion(), with no trailing
// newline; finish adds it.
std::string CommandLine::versionLine() {
    return "postlark " + std::string(applicationVersion());
}

// Does the printing for the parsed action and returns the exit status. Help and version go to
// standard output with status 0. A refusal goes to standard error with usageErrorStatus.
int CommandLine::finish() const {
    switch (action) {
    case Action::printHelp:
        std::cout << usage() << std::flush;
        return 0;
    case Action::printVersion:
        std::cout << versionLine() << '\n' << std::flush;
        return 0;
    case Action::refuse:
        // The reason comes first, prefixed "postlark: ", and the full usage follows it so the user
        // sees the accepted options.
        std::cerr << "postlark: " << error << '\n' << usage() << std::flush;
        return usageErrorStatus;
    // Run prints nothing. Its 0 from finish is the same as that of help and version, so callers
    // must look at the action to know whether to go on.
    case Action::run:
        break;
    }
    return 0;
}

} // namespace postlark
