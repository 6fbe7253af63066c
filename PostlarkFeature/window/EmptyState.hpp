// EmptyState.hpp - what the message list column shows when no message is listed, and the way back.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QPushButton;
class QVBoxLayout;

namespace postlark {

class InboxViewModel;
class RebuildScheduler;
class SymbolLabel;
class WrappingLabel;

/// A large symbol, a title that says why the list is empty (wrapped onto centred lines, a long tag
/// broken inside the word) and, where a filter emptied it, a small button that undoes that filter:
/// "Clear search" empties the search text, "Show all" turns the unread-only filter off, "Clear tag
/// filter" leaves the tag view. The search decides first, then the unread-only filter, then the tag
/// (`look`). Rebuilt once per event-loop turn after the search text, the filter or the tag changed.
///
/// Threading: main thread. Ownership: a QObject child of its parent; borrows the view model, which
/// must outlive it. Errors: none.
class EmptyState final : public QWidget {
    Q_OBJECT

public:
    enum class Action { none, clearSearch, showAll, clearTagFilter };
    struct Look {
        QString symbolName;
        QString title;
        Action action = Action::none;
        friend bool operator==(const Look&, const Look&) = default;
    };

    static constexpr int spacing = 12;
    static constexpr int sidePadding = 20;
    static constexpr int symbolSize = 32;

    explicit EmptyState(InboxViewModel& viewModel, QWidget* parent = nullptr);

    /// The decision table: the first row whose conditions hold.
    static Look look(bool searchActive, bool showUnreadOnly, const std::optional<std::string>& activeTag);
    /// The button's text for `action`; empty for none.
    static QString buttonText(Action action);

    /// Rebuilds now (a queued rebuild is dropped).
    void rebuildNow();
    const Look& shownLook() const { return look_; }
    SymbolLabel* symbol() const { return symbol_; }
    WrappingLabel* title() const { return title_; }
    /// The button; nullptr while there is nothing to undo.
    QPushButton* button() const { return button_; }

private:
    void rebuild();
    void runAction();

    InboxViewModel& viewModel_;
    RebuildScheduler* rebuild_ = nullptr;
    SymbolLabel* symbol_ = nullptr;
    WrappingLabel* title_ = nullptr;
    QPushButton* button_ = nullptr;
    QVBoxLayout* stack_ = nullptr;
    Look look_;
};

} // namespace postlark
