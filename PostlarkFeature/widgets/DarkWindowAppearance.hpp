// DarkWindowAppearance.hpp - forces the dark look on one window and the popups it opens.
#pragma once

class QPalette;
class QWidget;

namespace postlark {

/// Qt 6.4 has no per-window colour-scheme switch, so a window that must always look dark gets the
/// Fusion style and a dark palette of its own. Menus, message boxes and dialogs are top-level
/// windows that do not inherit their parent's palette unless `Qt::WA_WindowPropagation` is set on
/// them, so every such popup of a dark window goes through `propagateTo` (else it opens light).
/// Other windows (the settings window) keep the system's look.
///
/// Tooltips share one application-wide palette, so `applyTo` also installs (once) a filter on the
/// application that, as a tooltip is about to show, gives tooltips the dark palette over a window
/// whose own palette is dark (a dark window, its propagated popups and dialogs) and the system's
/// tooltip palette over any other window.
///
/// Threading: main thread. Ownership: the shared Fusion style and the tooltip filter are owned by
/// the application object; the widgets stay their owners'. Errors: none.
struct DarkWindowAppearance {
    /// The dark palette: window and base from the window greys, white text, the system accent as
    /// highlight and link colour, dimmed disabled texts.
    static const QPalette& palette();
    /// Gives `window` the Fusion style and the dark palette; its children follow.
    static void applyTo(QWidget* window);
    /// Makes the top-level `popup` (a menu, message box or dialog parented to a dark window) take
    /// the parent's palette, font and style.
    static void propagateTo(QWidget* popup);
    /// Whether `window`'s palette is a dark one: its tooltips then take the dark palette.
    static bool isDark(const QWidget* window);
};

} // namespace postlark
