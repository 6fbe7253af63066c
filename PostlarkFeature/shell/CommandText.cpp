// CommandText.cpp - a command shown for copying, wrapped only between its words.
#include "shell/CommandText.hpp"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace postlark {

namespace {

constexpr char16_t wordJoiner = 0x2060;

/// `command` with a word joiner after every character that a space does not follow or precede.
QString joinedWithinWords(const QString& command) {
    QString joined;
    joined.reserve(command.size() * 2);
    for (qsizetype i = 0; i < command.size(); ++i) {
        joined.append(command[i]);
        const bool inWord = command[i] != u' ' && i + 1 < command.size() && command[i + 1] != u' ';
        // Never between the halves of a surrogate pair.
        if (inWord && !command[i].isHighSurrogate())
            joined.append(QChar(wordJoiner));
    }
    return joined;
}

} // namespace

CommandText::CommandText(QWidget* parent) : WrappingTextLabel(parent) {}

void CommandText::setCommand(const QString& command) {
    command_ = command;
    setText(joinedWithinWords(command));
    setAccessibleName(command);
}

QMimeData* CommandText::createMimeDataFromSelection() const {
    QString selected = textCursor().selection().toPlainText();
    selected.remove(QChar(wordJoiner));
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
}

} // namespace postlark
