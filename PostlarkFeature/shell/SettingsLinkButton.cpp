// SettingsLinkButton.cpp - the borderless, link-coloured text buttons of the settings window.
#include "shell/SettingsLinkButton.hpp"

#include "widgets/PlainText.hpp"
#include "widgets/TextStyles.hpp"

#include <QPushButton>

namespace postlark {

// The style sheet takes the text colour from the palette's link role and switches to the mid role
// while the button is disabled. It removes the border and keeps only 2 pixels of padding on each
// side.
QPushButton* SettingsLinkButton::make(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(parent);
    PlainText::setButtonText(button, text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TextStyles::font(TextStyles::Style::caption));
    button->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0 2px; }"
                                         "QPushButton:disabled { color: palette(mid); }"));
    // With a fixed policy in both directions the button keeps its size hint, so a layout never
    // stretches it across the row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace postlark
