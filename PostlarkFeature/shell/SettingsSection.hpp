// SettingsSection.hpp - a card of the settings window: a header and rows that share a label column.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace postlark {

class SettingField;

/// The width of a card's label column from the card's width `available`, the widest one-line row
/// title `measuredLabel` and the least width the card's controls need, `controlWidth` (at most the
/// 200 of a field's frame): half the card or the widest title, at least 200, but leaving the
/// controls their width, the 24 between and the card's 20 while the card is wider than that (244
/// for fields). A card of switches and short pickers so keeps its titles on one line, where one of
/// text fields would break a long title.
double settingsColumnWidth(double available, double measuredLabel, double controlWidth = 200);

/// A rounded card painted from the palette (control colour under a faint outline) with an inset of
/// 20: a header (a symbol in an accent circle, a bold title and a wrapped description) and under it
/// the caller's rows, 12 apart. Every `SettingField` inside the card gets the card's label-column
/// width, set from the card's width before the card lays out its rows, so wrapped labels report
/// their heights for the width they will have. Titles are measured on one line and controls by
/// their least width, both independent of the column, so the width is found in one pass.
///
/// Threading: main thread. Ownership: a QObject child of its parent; rows added are its children.
/// Errors: none (an unknown symbol shows an empty circle).
class SettingsSection : public QFrame {
    Q_OBJECT

public:
    SettingsSection(const QString& symbol, const QString& title, const QString& description,
                    QWidget* parent = nullptr);

    /// Adds a row or any other widget under the previous ones.
    void addWidget(QWidget* widget);
    /// Adds a horizontal line between rows.
    void addDivider();
    QVBoxLayout* contentLayout() const { return content_; }

    /// The label-column width handed to the rows at the last layout (200 before the first).
    int columnWidth() const { return columnWidth_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* descriptionLabel() const { return description_; }

    /// Works out the column width for a card `cardWidth` wide and hands it to the rows.
    void applyColumnWidth(int cardWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The rows whose nearest enclosing card is this one.
    QList<SettingField*> rows() const;

    QVBoxLayout* content_;
    QLabel* title_;
    QLabel* description_;
    int columnWidth_ = 200;
};

} // namespace postlark
