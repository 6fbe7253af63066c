// QtMessageLog.hpp - Qt's own warnings written as the program's log lines.
#pragma once

#include <QString>
#include <QtGlobal>

namespace postlark {

/// Qt and its modules (the web engine's page console among them) report through Qt's message
/// handler, whose default writes bare lines. Installed, every such message goes through
/// `systemLog`: standard error, the "[Postlark] " prefix, one prefixed line per line of the
/// message (formatted as QT_MESSAGE_PATTERN says). A fatal message still ends the program, as Qt
/// ends it after any handler.
///
/// Threading: Qt calls the handler on whatever thread reports; `systemLog` writes each line whole.
/// Errors: none.
struct QtMessageLog {
    /// Makes this the process's handler; answers the one it replaced.
    static QtMessageHandler install();
    static void write(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

} // namespace postlark
