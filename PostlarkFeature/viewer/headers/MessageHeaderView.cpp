// MessageHeaderView.cpp - the top of the detail column: subject, address rows, time, tags, divider.
#include "viewer/headers/MessageHeaderView.hpp"

#include "viewer/headers/HeaderAddressValue.hpp"
#include "viewer/headers/MessageHeaderRow.hpp"
#include "viewer/headers/MessageTagsEditor.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace postlark {

namespace {

QString secondaryStyle(const QPalette& palette) {
    // `HexArgb` keeps the secondary label colour's alpha in the style sheet.
    return QStringLiteral("color: %1").arg(WindowPalette::secondaryLabel(palette).name(QColor::HexArgb));
}

/// A name or address list from the message: wrapped in its column, never broken or reordered by its
/// own controls.
WrappingLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(parent);
    label->setFont(TextStyles::font(TextStyles::Style::callout));
    label->setText(PlainText::singleLine(text));
    return label;
}

} // namespace

MessageHeaderView::MessageHeaderView(InboxViewModel& model, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The subject uses a `WrappingLabel`, so a long subject wraps instead of widening the column.
    subject_ = new WrappingLabel(this);
    QFont title = TextStyles::systemFont(26, QFont::DemiBold);
    subject_->setFont(title);
    column->addWidget(subject_);

    auto* addressAndTime = new QHBoxLayout;
    addressAndTime->setSpacing(16);
    // The address rows live in their own host and layout, so `setMessage` can clear and rebuild
    // them without touching the subject, time or tags.
    rowsHost_ = new QWidget(this);
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(10);
    // A stretch of 1 gives the rows all spare width, and the time stays at its natural width on
    // the right.
    addressAndTime->addWidget(rowsHost_, 1, Qt::AlignTop);
    time_ = new QLabel(this);
    time_->setTextFormat(Qt::PlainText);
    time_->setFont(TextStyles::font(TextStyles::Style::caption));
    time_->setStyleSheet(secondaryStyle(palette()));
    time_->setAccessibleDescription(tr("Received"));
    addressAndTime->addWidget(time_, 0, Qt::AlignTop | Qt::AlignRight);
    column->addLayout(addressAndTime);

    // The tag editor gets `labelWidth` so its "tags:" label lines up with the address labels.
    tags_ = new MessageTagsEditor(model, labelWidth, this);
    column->addWidget(tags_);

    auto* divider = new QFrame(this);
    // The divider is a 1-pixel frame that fills its background with gray28 through the Window
    // role.
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette colours = divider->palette();
    colours.setColor(QPalette::Window, WindowPalette::gray28());
    divider->setPalette(colours);
    column->addWidget(divider);
}

void MessageHeaderView::setMessage(const MessagePtr& message) {
    if (!message)
        return;
    subject_->setText(PlainText::singleLine(QString::fromStdString(MessageHeaderRow::title(*message))));
    time_->setText(QString::fromStdString(MessageHeaderRow::captureTime(*message)));

    // Each item in `rows_` is one row's QHBoxLayout. Its widgets are deleted first, then the item,
    // which is the layout itself. `takeAt(0)` returns null once the layout is empty, which ends
    // both loops.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* part = inner->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    for (const MessageHeaderRow& row : MessageHeaderRow::rows(*message)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        // Labels are parented to `rowsHost_`, so the clearing loop above deletes them along with
        // the row.
        auto* label = new QLabel(QString::fromStdString(row.label), rowsHost_);
        label->setTextFormat(Qt::PlainText);
        label->setFont(TextStyles::font(TextStyles::Style::caption));
        label->setStyleSheet(secondaryStyle(palette()));
        // Every label has the same fixed width, so all values start at the same x.
        label->setFixedWidth(labelWidth);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(0, 2, 0, 0);
        line->addWidget(label, 0, Qt::AlignTop);
        const QString address = PlainText::singleLine(QString::fromStdString(row.address));
        // An address moves to a line of its own or is cut, never broken inside; a value of several
        // words (a list of addresses) wraps between them.
        if (row.name) {
            line->addWidget(
                new HeaderAddressValue(PlainText::singleLine(QString::fromStdString(*row.name)),
                                       u'<' + address + u'>', rowsHost_),
                1, Qt::AlignTop);
        } else if (std::none_of(address.begin(), address.end(), [](QChar c) { return c.isSpace(); })) {
            line->addWidget(new HeaderAddressValue(std::nullopt, address, rowsHost_), 1, Qt::AlignTop);
        } else {
            line->addWidget(valueLabel(address, rowsHost_), 1, Qt::AlignTop);
        }
        rows_->addLayout(line);
    }
    tags_->setMessage(message);
}

QStringList MessageHeaderView::rowTexts() const {
    QStringList texts;
    for (int i = 0; i < rows_->count(); ++i) {
        // This relies on every item of `rows_` being a layout, which is how `setMessage` builds
        // them.
        QLayout* line = rows_->itemAt(i)->layout();
        QStringList parts;
        for (int j = 0; j < line->count(); ++j) {
            QWidget* part = line->itemAt(j)->widget();
            if (auto* label = qobject_cast<QLabel*>(part)) {
                parts.append(label->text());
            } else if (auto* value = qobject_cast<WrappingLabel*>(part)) {
                parts.append(value->text());
            } else if (auto* address = qobject_cast<HeaderAddressValue*>(part)) {
                if (address->nameLabel())
                    parts.append(address->nameLabel()->text());
                parts.append(address->address());
            }
        }
        texts.append(parts.join(u'|'));
    }
    return texts;
}

} // namespace postlark
