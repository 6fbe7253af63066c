// ProgramLauncher.hpp - starting another program that outlives this process.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace postlark {

/// Starts a program as a detached process (QProcess::startDetached) with the given environment and
/// this process's working folder. Tests override `startDetached` to record or refuse the start.
/// Stateless; main thread.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    /// Starts `program` with no arguments; false with `error` set when it could not be started.
    virtual bool startDetached(const QString& program, const QProcessEnvironment& environment,
                               QString& error);
};

} // namespace postlark
