// HeaderAddressValue.cpp - one address of the message header: a name, then the address, never split.
#include "viewer/headers/HeaderAddressValue.hpp"

#include "widgets/PlainText.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WrappingLabel.hpp"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace postlark {

// All measuring, the tooltip and the accessible name use the text that WrappingLabel::capped
// returns for the address.
HeaderAddressValue::HeaderAddressValue(const std::optional<QString>& name, const QString& address,
                                       QWidget* parent)
    : QWidget(parent), addressText_(WrappingLabel::capped(address)) {
    // The height-for-width flag makes layouts ask heightForWidth rather than rely on a fixed
    // height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QFont callout = TextStyles::font(TextStyles::Style::callout);
    // The address first: the name's geometry updates ask for this widget's measures, which read it.
    address_ = new QLabel(this);
    address_->setTextFormat(Qt::PlainText);
    address_->setFont(callout);
    address_->setAccessibleName(PlainText::singleLine(addressText_));
    // With a name the address takes the secondary style; without one it keeps the default colour.
    if (name) {
        SecondaryText::apply(address_);
        name_ = new WrappingLabel(this);
        name_->setFont(callout);
        name_->setText(*name);
    }
    // Places the children at the width held at construction; each resize places them again.
    place();
}

int HeaderAddressValue::nameWidth() const {
    return name_ ? name_->sizeHint().width() : 0;
}

int HeaderAddressValue::addressWidth() const {
    // The label's own margin, as QLabel's size hint counts it.
    return QFontMetrics(address_->font()).horizontalAdvance(PlainText::singleLine(addressText_)) +
           2 * address_->margin() + 1;
}

int HeaderAddressValue::addressHeight() const {
    return QFontMetrics(address_->font()).height() + 2 * address_->margin();
}

bool HeaderAddressValue::fitsOneLine(int width) const {
    // Without a name the address always counts as one line.
    return !name_ || nameWidth() + spacing + addressWidth() <= width;
}

bool HeaderAddressValue::addressBesideName() const {
    // Reads the current width, so the answer matches the last place().
    return name_ && fitsOneLine(width());
}

bool HeaderAddressValue::isAddressElided() const {
    // The address counts as elided when the label shows anything other than the full single-line
    // text.
    return address_->text() != PlainText::singleLine(addressText_);
}

int HeaderAddressValue::heightForWidth(int width) const {
    if (!name_)
        return addressHeight();
    if (fitsOneLine(width))
        return std::max(name_->heightForWidth(nameWidth()), addressHeight());
    // Otherwise the name wraps at no more than the width, with a 2 px gap and the address below
    // it. A 150 px name at width 120 is measured at 120.
    return name_->heightForWidth(std::min(nameWidth(), width)) + lineGap + addressHeight();
}

QSize HeaderAddressValue::sizeHint() const {
    // The preferred width is the one that keeps the name and the address on one line.
    const int width = name_ ? nameWidth() + spacing + addressWidth() : addressWidth();
    return {width, heightForWidth(width)};
}

QSize HeaderAddressValue::minimumSizeHint() const {
    // The minimum width is four average characters, so the address can be elided heavily.
    const int width = QFontMetrics(address_->font()).averageCharWidth() * 4;
    return {width, heightForWidth(width)};
}

void HeaderAddressValue::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void HeaderAddressValue::place() {
    // The floor of 1 keeps the room from going negative while the width is still 0 before the
    // first show.
    const int width = std::max(1, this->width());
    QPoint addressAt(0, 0);
    if (name_) {
        const bool oneLine = fitsOneLine(width);
        // On one line the name keeps its natural width; otherwise it is capped at the width and
        // wraps.
        const int shownName = oneLine ? nameWidth() : std::min(nameWidth(), width);
        const int nameHeight = name_->heightForWidth(shownName);
        name_->setGeometry(0, 0, shownName, nameHeight);
        addressAt = oneLine ? QPoint(shownName + spacing, 0) : QPoint(0, nameHeight + lineGap);
    }
    // Width 300 with a 100 px name on one line puts the address at x 112, leaving it 188 px.
    const int room = width - addressAt.x();
    const QString line = PlainText::singleLine(addressText_);
    const bool cut = addressWidth() > room;
    // The middle goes: both the mailbox's start and the domain stay readable.
    address_->setText(cut ? QFontMetrics(address_->font())
                                .elidedText(line, Qt::ElideMiddle, room - 2 * address_->margin() - 1)
                          : line);
    PlainText::setToolTip(address_, cut ? addressText_ : QString());
    // Cut text cannot be selected, shows the arrow cursor and carries the whole address as its
    // tooltip; uncut text clears the tooltip.
    address_->setTextInteractionFlags(cut ? Qt::NoTextInteraction
                                          : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    address_->setCursor(cut ? Qt::ArrowCursor : Qt::IBeamCursor);
    // The label is never wider than its room, nor wider than the address needs.
    address_->setGeometry(addressAt.x(), addressAt.y(), std::min(addressWidth(), room), addressHeight());
}

} // namespace postlark
