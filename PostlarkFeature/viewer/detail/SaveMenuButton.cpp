// SaveMenuButton.cpp - the Save menu of the detail column: four export formats.
#include "viewer/detail/SaveMenuButton.hpp"

#include "inbox/InboxViewModel.hpp"
#include "inbox/MessageOperations.hpp"
#include "widgets/DarkWindowAppearance.hpp"
#include "widgets/PlainText.hpp"
#include "widgets/SymbolIcon.hpp"
#include "widgets/TextStyles.hpp"
#include "widgets/WindowPalette.hpp"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace postlark {

namespace {

// Maps each export format to the name of the symbol drawn beside its menu entry; all four formats
// have a case, so the empty name after the switch is reached only by a value outside them.
QString exportSymbol(MessageExportFormat format) {
    switch (format) {
    case MessageExportFormat::html:
        return QStringLiteral("angle.brackets");
    case MessageExportFormat::text:
        return QStringLiteral("doc.plaintext");
    case MessageExportFormat::headers:
        return QStringLiteral("list.bullet.rectangle");
    case MessageExportFormat::raw:
        return QStringLiteral("envelope");
    }
    return {};
}

// sizeHint measures the label with this font and paintEvent draws it with the same font, so the
// two must change together or the label would be clipped or leave slack.
QFont saveFont() {
    QFont font = TextStyles::font(TextStyles::Style::callout);
    font.setWeight(QFont::Medium);
    return font;
}

// The chevron strip lies right of the 1 px rule; the face height is fixed, and sizeHint returns it
// whatever the font.
constexpr int chevronWidth = 28;
constexpr int faceHeight = 34;

} // namespace

SaveMenuButton::SaveMenuButton(InboxViewModel& model, QWidget* parent) : QToolButton(parent), model_(&model) {
    setPopupMode(QToolButton::InstantPopup);
    setAccessibleName(tr("Save"));
    setToolTip(tr("Save"));
    setText(tr("Save"));
    // The menu is a child of the button, so it goes with it; the dark appearance is applied before
    // any entry is added.
    auto* menu = new QMenu(this);
    DarkWindowAppearance::propagateTo(menu);
    const QColor ink = palette().color(QPalette::WindowText);
    for (MessageExportFormat format : allMessageExportFormats) {
        // One entry per format, in the order of allMessageExportFormats, each label passed through
        // PlainText::mnemonicSafe before becoming action text.
        QAction* action = menu->addAction(PlainText::mnemonicSafe(QString::fromUtf8(label(format))));
        SymbolIcon::apply(action, exportSymbol(format), ink, ink);
        connect(action, &QAction::triggered, this, [this, format] {
            // The format is captured by value, and both pointers are checked when the entry is
            // chosen: nothing is exported if no message was set or the view model is gone.
            if (model_ && message_)
                model_->operations().exportMessage(message_, format);
        });
    }
    setMenu(menu);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SaveMenuButton::sizeHint() const {
    const QFontMetrics metrics(saveFont());
    // Mirrors paintEvent: a 14 px inset, the 14 px symbol, an 8 px gap, the label and a 14 px
    // inset, then the rule and the chevron strip. For a 30 px label that is 80, so 80 + 1 + 28 =
    // 109 wide and 34 tall.
    const int button = 14 + 14 + 8 + metrics.horizontalAdvance(tr("Save")) + 14;
    return {button + 1 + chevronWidth, faceHeight};
}

void SaveMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels under antialiasing.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath plate;
    plate.addRoundedRect(face, 10, 10);
    QColor fill = palette().color(QPalette::Base);
    // The plate is the base colour at 55% opacity, or 80% while pressed.
    fill.setAlphaF(isDown() ? 0.8f : 0.55f);
    painter.fillPath(plate, fill);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.drawPath(plate);

    // At 109 px wide the rule sits at x 80; the label's rectangle ends there, so a long label
    // stops before the rule.
    const int ruleX = width() - chevronWidth - 1;
    SymbolIcon::paint(&painter, QRectF(14, (height() - 14) / 2.0, 14, 14),
                      QStringLiteral("square.and.arrow.down"), WindowPalette::systemAccent());
    painter.setFont(saveFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRectF(36, 0, ruleX - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, tr("Save"));
    // The rule is inset 5 px at the top and bottom.
    painter.fillRect(QRectF(ruleX, 5, 1, height() - 10), QColor(255, 255, 255, 31));
    // The 10 px chevron is centred in the 28 px strip right of the rule.
    SymbolIcon::paint(&painter, QRectF(ruleX + 1 + (chevronWidth - 10) / 2.0, (height() - 10) / 2.0, 10, 10),
                      QStringLiteral("chevron.down"), WindowPalette::secondaryLabel(palette()));
}

} // namespace postlark
