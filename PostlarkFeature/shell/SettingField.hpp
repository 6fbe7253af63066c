// SettingField.hpp - a settings row: a label column of one shared width and a control beside it.
#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace postlark {

/// The title (semibold) and, when given, a wrapped caption under it, in a column whose width the
/// enclosing `SettingsSection` sets (240 outside any card; a negative width frames it to 0), then
/// 24 points of space and the control, which takes the rest of the row. So the controls of one
/// card's rows start at one left edge.
///
/// Threading: main thread. Ownership: a QObject child of its parent; the control becomes its child.
/// Errors: none.
class SettingField : public QWidget {
    Q_OBJECT

public:
    static constexpr int defaultColumnWidth = 240;

    /// A row whose control is `field`, its title's top lined up with the control's top.
    SettingField(const QString& title, const std::optional<QString>& description, QWidget* field,
                 QWidget* parent = nullptr);

    QWidget* field() const { return field_; }
    QLabel* titleLabel() const { return title_; }
    /// Nothing when the row has no description.
    QLabel* descriptionLabel() const { return description_; }
    /// The control's left edge relative to the row.
    int fieldLeft() const;

    int columnWidth() const { return columnWidth_; }
    void setColumnWidth(int width);
    /// The width the title takes on one line, which the card gives the column when the controls
    /// leave room for it.
    int measuredLabelWidth() const;
    /// The width the control asks for.
    int controlWidth() const;

protected:
    /// How the control sits beside the label column.
    enum class Alignment { top, centre };
    SettingField(const QString& title, const std::optional<QString>& description, QWidget* field,
                 Alignment alignment, QWidget* parent);

private:
    QWidget* labels_;
    QLabel* title_;
    QLabel* description_ = nullptr;
    QWidget* field_;
    int columnWidth_ = defaultColumnWidth;
};

} // namespace postlark
