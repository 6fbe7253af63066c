// QtMessageLog.cpp - Qt's own warnings written as the program's log lines.
#include "QtMessageLog.hpp"

#include "platform/SystemLog.hpp"

#include <QStringList>

namespace postlark {

QtMessageHandler QtMessageLog::install() {
    return qInstallMessageHandler(&QtMessageLog::write);
}

void QtMessageLog::write(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString text = qFormatLogMessage(type, context, message);
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        systemLog(line.toStdString());
}

} // namespace postlark
