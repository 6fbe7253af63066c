// CommandLine.hpp - what the program's arguments ask for: run, print the usage or the version, or refuse.
#pragma once

#include <span>
#include <string>

namespace postlark {

/// The program's own options are `--help` and `--version`; its settings live in the settings window
/// and defaults.json, never on the command line. Qt's own options (`-platform offscreen`,
/// `--style=Fusion`, ...) are left to the QApplication, with their values. The first argument that is
/// neither decides: `--help` or `--version` prints and ends, anything else is an error. `main` reads
/// this before anything listens or touches the store, so neither option starts the program.
///
/// Threading: pure functions of their inputs and the environment (the store's and the settings'
/// paths follow XDG_DATA_HOME, XDG_CONFIG_HOME and HOME). Errors: none thrown; a refused argument
/// is the `refuse` action with its message.
struct CommandLine {
    enum class Action { run, printHelp, printVersion, refuse };

    Action action = Action::run;
    /// For `refuse`: one line naming the argument.
    std::string error;

    /// Reads `arguments` (argv without the program's name).
    static CommandLine parse(std::span<const char* const> arguments);
    /// The short usage: what the program does, its options, where its settings and its store are.
    static std::string usage();
    /// "postlark" and the version, one line.
    static std::string versionLine();

    /// Carries out `printHelp` or `printVersion` (standard output, status 0) or `refuse` (the error
    /// and the usage on standard error, `usageErrorStatus`); answers the exit status. Requires an
    /// action other than `run`.
    int finish() const;

    /// What the exit status of a refused command line is (a usage error, as shells expect).
    static constexpr int usageErrorStatus = 2;
};

} // namespace postlark
