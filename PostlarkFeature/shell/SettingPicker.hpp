// SettingPicker.hpp - a settings row whose control is a pop-up list of options.
#pragma once

#include "shell/SettingField.hpp"

class QComboBox;

namespace postlark {

/// A `SettingField` whose control is a combo box at most 220 wide, centred beside the labels and
/// named after the row's title. The owner fills it (each option's data is the value it stands for)
/// and connects its signals.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class SettingPicker : public SettingField {
    Q_OBJECT

public:
    SettingPicker(const QString& title, const std::optional<QString>& description, QWidget* parent = nullptr);

    QComboBox* picker() const { return picker_; }

private:
    QComboBox* picker_;
};

} // namespace postlark
