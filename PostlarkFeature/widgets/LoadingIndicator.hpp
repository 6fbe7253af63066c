// LoadingIndicator.hpp - "Loading..." under a turning arc, for work a person waits for.
#pragma once

#include <QMargins>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace postlark {

/// Says that something is on its way: a turning arc above "Loading...", centred in whatever room
/// its owner gives it, in the secondary label colour and with no fill of its own (the column's
/// background shows through).
///
/// The owner says when the work starts and ends (`setLoading`); the indicator decides when to be
/// seen. It appears only once the work has lasted `showDelay`, so quick work never flashes it, and
/// goes at once when the work ends. `showingChanged` tells the owner when it appears or goes, for
/// an owner that hides an empty placeholder meanwhile. The arc turns only while it is seen.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class LoadingIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int showDelayMilliseconds = 300;
    static constexpr int arcSize = 22;
    static constexpr int spacing = 10;

    explicit LoadingIndicator(QWidget* parent = nullptr);

    /// Adds to `pages` a page that holds only a new indicator, with `margins` around it (the style's
    /// when none are given), and returns the indicator; the page is its parent widget. The indicator
    /// waits while its page is the current one.
    static LoadingIndicator* addPage(QStackedWidget* pages, std::optional<QMargins> margins = std::nullopt);

    /// Starts (the indicator appears after the delay) or ends (it goes at once) the wait.
    void setLoading(bool loading);
    /// Whether a wait is under way, seen yet or not.
    bool isLoading() const { return loading_; }
    /// Whether the indicator is seen: the wait has lasted the delay.
    bool isShowing() const { return showing_; }
    QLabel* text() const { return text_; }

    QSize sizeHint() const override;

signals:
    void showingChanged(bool showing);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setShowing(bool showing);

    QLabel* text_ = nullptr;
    QTimer delay_;
    QTimer turn_;
    int angle_ = 0;
    bool loading_ = false;
    bool showing_ = false;
};

} // namespace postlark
