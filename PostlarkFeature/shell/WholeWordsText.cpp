// WholeWordsText.cpp - a value shown for copying, its lines broken only between its words.
#include "shell/WholeWordsText.hpp"

#include <QEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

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

WholeWordsText::WholeWordsText(QWidget* parent) : WrappingTextLabel(parent) {}

void WholeWordsText::setValue(const QString& value) {
    value_ = value;
    measuredWidth_ = -1;
    setText(joinedWithinWords(value));
    setAccessibleName(value);
    updateGeometry();
}

int WholeWordsText::heightForWidth(int width) const {
    if (width == measuredWidth_)
        return measuredHeight_;
    QTextDocument measure;
    measure.setDefaultFont(font());
    measure.setDocumentMargin(document()->documentMargin());
    measure.setDefaultTextOption(document()->defaultTextOption());
    measure.setPlainText(toPlainText());
    measure.setTextWidth(std::max(1, width - 4));
    measuredWidth_ = width;
    measuredHeight_ = std::max(fontMetrics().height(), int(std::ceil(measure.size().height()))) + 2;
    return measuredHeight_;
}

QMimeData* WholeWordsText::createMimeDataFromSelection() const {
    QString selected = textCursor().selection().toPlainText();
    selected.remove(QChar(wordJoiner));
    auto* data = new QMimeData;
    data->setText(selected);
    return data;
}

void WholeWordsText::changeEvent(QEvent* event) {
    WrappingTextLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measuredWidth_ = -1;
}

} // namespace postlark
