// ProgramLauncher.cpp - starting another program that outlives this process.
#include "shell/ProgramLauncher.hpp"

#include <QProcess>

namespace postlark {

bool ProgramLauncher::startDetached(const QString& program, const QProcessEnvironment& environment,
                                    QString& error) {
    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    if (process.startDetached())
        return true;
    error = process.errorString();
    return false;
}

} // namespace postlark
