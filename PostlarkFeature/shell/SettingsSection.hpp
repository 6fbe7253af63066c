// SettingsSection.hpp - a card of the settings window: a header and rows that share a label column.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace postlark {

class SettingField;

/// The width of a card's label column from the card's width `available` and the widest label
/// reported by its rows `measuredLabel`: half the card or the widest label, at least 200, but
/// leaving 244 for the controls while the card is wider than 244.
double settingsColumnWidth(double available, double measuredLabel);

/// A rounded card painted from the palette (control colour under a faint outline) with an inset of
/// 20: a header (a symbol in an accent circle, a bold title and a wrapped description) and under it
/// the caller's rows, 12 apart. Every `SettingField` inside the card gets the card's label-column
/// width, set from the card's width before the card lays out its rows, so wrapped labels report
/// their heights for the width they will have. A label is measured inside the column it already
/// has, so the widths converge in one pass to `settingsColumnWidth(width, 0)`.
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
