// AddTagPopover.hpp - the small window in which a tag is typed, with its hint and suggestions.
#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTreeView;

namespace postlark {

class WrappingLabel;

/// A 240-px `Qt::Popup` under the tag editor's add button. Opening empties the field and focuses
/// it; Escape or a click outside closes it and keeps the text. While typing it shows the
/// normalisation hint and at most `suggestionLimit` suggestions (tag and message count) in a list at
/// most 132 px tall. Return, or a click on a suggestion, hands the text to `onCommit`; the owner
/// decides whether to close.
///
/// The hint and suggestions come from the two functions given at construction, so the popover
/// holds no view model. Threading: main thread. Ownership: a QObject child of its parent.
class AddTagPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int suggestionLimit = 8;
    static constexpr int width = 240;

    struct Suggestion {
        std::string tag;
        long long count = 0;
    };
    using SuggestionSource = std::function<std::vector<Suggestion>(const std::string& draft)>;

    AddTagPopover(SuggestionSource suggestions, std::function<void(const QString&)> onCommit,
                  QWidget* parent = nullptr);

    /// Empties the draft, shows the popover with its top-left at `globalTopLeft`, focuses the field.
    void open(const QPoint& globalTopLeft);
    QString draft() const;
    /// Sets the draft as typing would.
    void setDraft(const QString& text);

    /// The hint for `draft`: none for a blank draft or one that normalises to itself.
    static QString normalizationHint(const QString& draft);

    QLineEdit* field() const { return field_; }
    WrappingLabel* hintLabel() const { return hint_; }
    QTreeView* suggestionList() const { return list_; }
    QStandardItemModel* suggestionModel() const { return model_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();

    SuggestionSource suggestions_;
    std::function<void(const QString&)> onCommit_;
    QLineEdit* field_ = nullptr;
    WrappingLabel* hint_ = nullptr;
    QFrame* divider_ = nullptr;
    QLabel* heading_ = nullptr;
    QTreeView* list_ = nullptr;
    QStandardItemModel* model_ = nullptr;
};

} // namespace postlark
