// ServerFooter.hpp - the panel under the sidebar's list: listener state, port, address, status line.
#pragma once

#include <QWidget>

class QLabel;

namespace postlark {

class ElidedLabel;
class InboxViewModel;
class RebuildScheduler;
class SymbolLabel;

/// A framed panel of up to three lines, rebuilt (once per event-loop turn) whenever
/// `isServerRunning`, `configuration` or `statusMessage` change: the listener's state ("Server
/// running" beside a green antenna, or "Server stopped" beside a secondary "wifi.slash"), then
/// "Port: " with the SMTP port, a dimmed "•" and the bind address, then the status message when
/// there is one. Address and status message are plain text on one line, cut at the tail.
///
/// Threading: main thread. Ownership: a QObject child of its parent; borrows the view model, which
/// must outlive it. Errors: none; it only displays.
class ServerFooter final : public QWidget {
    Q_OBJECT

public:
    explicit ServerFooter(InboxViewModel& viewModel, QWidget* parent = nullptr);

    SymbolLabel* statusSymbol() const { return statusSymbol_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* portText() const { return portText_; }
    ElidedLabel* addressText() const { return addressText_; }
    /// Hidden while there is no status message.
    ElidedLabel* messageText() const { return messageText_; }
    /// Applies the view model's state now.
    void rebuild();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InboxViewModel& viewModel_;
    RebuildScheduler* scheduler_;
    SymbolLabel* statusSymbol_;
    QLabel* statusText_;
    QLabel* portText_;
    ElidedLabel* addressText_;
    ElidedLabel* messageText_;
};

} // namespace postlark
