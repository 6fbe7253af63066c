// SettingsLinkButton.hpp - the borderless, link-coloured text buttons of the settings window.
#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace postlark {

/// Makes the small actions (Copy, Generate, Clear) of the settings window: flat push buttons in the
/// caption size, drawn in the palette's link colour, as wide as their text. The text is plain.
///
/// Threading: main thread. Ownership: the button is a child of `parent`. Errors: none.
struct SettingsLinkButton {
    static QPushButton* make(const QString& text, QWidget* parent);
};

} // namespace postlark
