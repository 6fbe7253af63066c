// SettingField.cpp - a settings row: a label column of one shared width and a control beside it.
#include "shell/SettingField.hpp"

#include "widgets/PlainText.hpp"
#include "widgets/SecondaryText.hpp"
#include "widgets/TextStyles.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace postlark {

SettingField::SettingField(const QString& title, const std::optional<QString>& description, QWidget* field,
                           QWidget* parent)
    : SettingField(title, description, field, Alignment::top, parent) {}

// Builds one horizontal row: the labels_ column (title, then the optional caption 4 below it), 24
// of spacing, then the control. The control has stretch 1, so it takes whatever width the
// fixed-width column leaves.
SettingField::SettingField(const QString& title, const std::optional<QString>& description, QWidget* field,
                           Alignment alignment, QWidget* parent)
    : QWidget(parent), field_(field) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    labels_ = new QWidget(this);
    auto* stack = new QVBoxLayout(labels_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    title_ = new QLabel(labels_);
    PlainText::setLabelText(title_, title);
    QFont titleFont = TextStyles::font(TextStyles::Style::body);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    stack->addWidget(title_);
    if (description) {
        description_ = new QLabel(labels_);
        PlainText::setLabelText(description_, *description);
        description_->setFont(TextStyles::font(TextStyles::Style::caption));
        description_->setWordWrap(true);
        SecondaryText::apply(description_);
        stack->addWidget(description_);
    }
    // The column starts at defaultColumnWidth (240) and keeps it until the enclosing section calls
    // setColumnWidth.
    labels_->setFixedWidth(columnWidth_);
    // The same vertical alignment is given to both the label column and the control, so centre
    // rows line the control up with the middle of the labels.
    const Qt::Alignment vertical = alignment == Alignment::top ? Qt::AlignTop : Qt::AlignVCenter;
    row->addWidget(labels_, 0, vertical);
    field_->setParent(this);
    row->addWidget(field_, 1, Qt::AlignLeft | vertical);
}

// Reads the control's current geometry, so the value only means something once the layout has
// positioned the row.
int SettingField::fieldLeft() const {
    return field_->geometry().left();
}

// A negative width is clamped to 0, so setColumnWidth(-5) gives a 0-wide column. An unchanged
// width returns early, leaving the fixed width untouched.
void SettingField::setColumnWidth(int width) {
    width = std::max(width, 0);
    if (width == columnWidth_)
        return;
    columnWidth_ = width;
    labels_->setFixedWidth(width);
}

int SettingField::measuredLabelWidth() const {
    // The title on one line (a rounding pixel more, so it does not wrap at its exact width); the
    // description wraps in whatever column the title leaves.
    return QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + 1;
}

// Takes the largest of three sizes, so an explicit minimumWidth above both hints still counts. For
// example, 0, 80 and 120 gives 120.
int SettingField::controlWidth() const {
    return std::max({field_->minimumWidth(), field_->minimumSizeHint().width(), field_->sizeHint().width()});
}

} // namespace postlark
