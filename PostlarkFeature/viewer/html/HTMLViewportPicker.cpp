// HTMLViewportPicker.cpp - three buttons that choose the HTML preview's width.
#include "viewer/html/HTMLViewportPicker.hpp"

#include "viewer/html/HTMLViewportModeTexts.hpp"
#include "widgets/SymbolIcon.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace postlark {

HTMLViewportPicker::HTMLViewportPicker(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // The exclusive group keeps one button checked. Each button's id is its mode's integer value,
    // so `button(mode)` and `HTMLViewportMode(id)` in the toggle handler turn one into the other.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (HTMLViewportMode mode : allHTMLViewportModes) {
        auto* button = new QToolButton(this);
        button->setCheckable(true);
        button->setFixedSize(32, 24);
        button->setIconSize(QSize(14, 14));
        button->setAutoRaise(true);
        button->setToolTip(helpText(mode));
        button->setAccessibleName(helpText(mode));
        group_->addButton(button, int(mode));
        row->addWidget(button);
    }
    // The checked state, not the click, so an assistive technology's toggle chooses too; the
    // buttons checked by `restyle` are the selection already.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // Switching buttons in an exclusive group fires `idToggled` twice: once for the old button
        // unchecking and once for the new one checking. Only the checked half goes on. A toggle to
        // the mode already held returns here.
        const auto mode = HTMLViewportMode(id);
        if (!checked || mode == selection_)
            return;
        selection_ = mode;
        restyle();
        emit selectionChosen(mode);
    });
    // This checks the default selection's button. The toggle that causes arrives with the mode
    // equal to `selection_`, so nothing is emitted during construction.
    restyle();
}

QToolButton* HTMLViewportPicker::button(HTMLViewportMode mode) const {
    return static_cast<QToolButton*>(group_->button(int(mode)));
}

void HTMLViewportPicker::setSelection(HTMLViewportMode mode) {
    // The selection is stored before `restyle`, so the `setChecked` there raises a toggle that the
    // handler drops as already chosen. This is how a value set elsewhere is shown without
    // emitting.
    selection_ = mode;
    restyle();
}

void HTMLViewportPicker::restyle() {
    const QColor primary = palette().color(QPalette::WindowText);
    QColor secondary = primary;
    secondary.setAlphaF(0.5f);
    for (HTMLViewportMode mode : allHTMLViewportModes) {
        QToolButton* b = button(mode);
        const bool chosen = mode == selection_;
        b->setChecked(chosen);
        // The chosen mode's symbol takes the full text colour and the others take it at half
        // alpha.
        SymbolIcon::apply(b, symbolName(mode), chosen ? primary : secondary, secondary);
        b->setStyleSheet(chosen ? QStringLiteral("QToolButton { border: none; border-radius: 6px;"
                                                 " background: rgba(255,255,255,36); }")
                                : QStringLiteral("QToolButton { border: none; background: transparent; }"));
    }
}

void HTMLViewportPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    // The half-pixel inset puts the 1 px outline on pixel centres, so it stays crisp inside the
    // widget's rectangle.
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    QColor fill = palette().color(QPalette::Base);
    // The fill is the base colour at 55 % opacity under a faint white outline.
    fill.setAlphaF(0.55f);
    painter.fillPath(plate, fill);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.drawPath(plate);
}

} // namespace postlark
