// WholeWordsText.cpp - a value shown for copying, its lines broken only between its words.
#include "shell/WholeWordsText.hpp"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>

namespace postlark {

namespace {

constexpr char16_t wordJoiner = 0x2060;

/// `value` with a word joiner after every character that a space does not follow or precede.
QString joinedWithinWords(const QString& value) {
    QString joined;
    joined.reserve(value.size() * 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        joined.append(value[i]);
        const bool inWord = value[i] != u' ' && i + 1 < value.size() && value[i + 1] != u' ';
        // Never between the halves of a surrogate pair.
        if (inWord && !value[i].isHighSurrogate())
            joined.append(QChar(wordJoiner));
    }
    return joined;
}

} // namespace

WholeWordsText::WholeWordsText(QWidget* parent) : WrappingLabel(parent) {}

void WholeWordsText::setValue(const QString& value) {
    value_ = value;
    setText(joinedWithinWords(value));
    setAccessibleName(value);
    updateGeometry();
}

qreal WholeWordsText::textHeight(qreal textWidth) const {
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(document()->documentMargin());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(toPlainText());
    measure.setTextWidth(std::max<qreal>(1, textWidth));
    return measure.size().height();
}

QMimeData* WholeWordsText::createMimeDataFromSelection() const {
    QString selected = textCursor().selection().toPlainText();
    selected.remove(QChar(wordJoiner));
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
}

} // namespace postlark
