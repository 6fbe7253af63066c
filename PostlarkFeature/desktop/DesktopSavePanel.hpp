// DesktopSavePanel.hpp - the save dialog through Qt.
#pragma once

#include "platform/SavePanel.hpp"

#include <QPointer>
#include <QWidget>

namespace postlark {

/// A `QFileDialog` in save mode, window-modal over `window` and opened with `open()`: the main loop
/// keeps running (no nested loop, so arrivals are not handled inside an export) and the completion
/// runs when the dialog finishes. One name filter per format ("HTML (*.html)"), the suggested name
/// in the start folder, the format's extension added to a name typed without one. The dialog takes
/// the style, palette and font of the window it opens over.
///
/// Main thread only. The window is borrowed (a QPointer: a closed window leaves the dialog
/// parentless); each dialog deletes itself when it closes.
class DesktopSavePanel final : public SavePanel {
public:
    explicit DesktopSavePanel(QWidget* window = nullptr) : window_(window) {}

    void setWindow(QWidget* window) { window_ = window; }
    void ask(Request request, Completion completion) override;

private:
    QPointer<QWidget> window_;
};

} // namespace postlark
