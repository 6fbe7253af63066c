// ColumnSearchField.hpp - the search field at the top of a list column.
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>

namespace postlark {

/// A search field with a clear button that mirrors a text owned elsewhere. The owner pushes its
/// state in with `apply` on every update and writes `textEdited` (user edits and the clear button
/// only, keystroke by keystroke) back into its text. Pushing a text leaves the field alone when it
/// already shows that text, so the cursor, selection and undo history survive the round trip of
/// the user's own typing. The placeholder is set on every update.
///
/// Focus requests come as a counter: each change of its value (up or down) makes the field take
/// the keyboard focus once, one event-loop turn after the update that brought it, when the field
/// still exists and sits in a window. The value the field is created with never does.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class ColumnSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit ColumnSearchField(std::int64_t initialFocusTrigger, QWidget* parent = nullptr);

    /// One update from the owner.
    void apply(const QString& text, const QString& placeholder, std::int64_t focusTrigger);

private:
    std::int64_t lastTrigger_;
};

} // namespace postlark
