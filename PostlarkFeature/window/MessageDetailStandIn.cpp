// MessageDetailStandIn.cpp - a plain summary of the selected message until the message viewer takes its
// place.
#include "window/MessageDetailStandIn.hpp"

#include "widgets/ElidedLabel.hpp"
#include "window/MessageRowContent.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace postlark {

// All three labels are created in the initializer list as children of the pane, before the body
// styles them.
MessageDetailStandIn::MessageDetailStandIn(QWidget* parent)
    : QWidget(parent), subject_(new ElidedLabel(this)), sender_(new ElidedLabel(this)),
      preview_(new QLabel(this)) {
    setObjectName(QStringLiteral("messageDetail"));
    setAccessibleName(QStringLiteral("Message"));
    setAutoFillBackground(true);
    // Auto-fill together with its own palette makes the pane paint its own gray21 background.
    QPalette own = palette();
    own.setColor(QPalette::Window, WindowPalette::gray21());
    setPalette(own);

    QFont subjectFont = TextStyles::font(TextStyles::Style::title3);
    subjectFont.setBold(true);
    subject_->setFont(subjectFont);
    sender_->setFont(TextStyles::font(TextStyles::Style::subheadline));
    // Plain text format keeps any markup in a message preview from being rendered.
    preview_->setTextFormat(Qt::PlainText);
    preview_->setWordWrap(true);
    preview_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The preview is selectable with the mouse only; it takes no keyboard focus.
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    preview_->setAccessibleName(QStringLiteral("Message preview"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);
    column->addWidget(subject_);
    column->addWidget(sender_);
    column->addSpacing(8);
    // A stretch of 1 gives the preview all the leftover height, and top alignment keeps a short
    // preview at the top.
    column->addWidget(preview_, 1);
}

// Keeps the message pointer for message() and dereferences it without a check, relying on the
// interface's never-null rule. A message with no bodyPreview shows an empty preview.
void MessageDetailStandIn::show(const MessagePtr& message) {
    message_ = message;
    subject_->setText(MessageRowContent::subjectText(*message));
    sender_->setText(MessageRowContent::senderText(*message));
    PlainText::setLabelText(preview_, QString::fromStdString(message->bodyPreview.value_or(std::string())));
}

} // namespace postlark
