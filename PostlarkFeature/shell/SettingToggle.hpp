// SettingToggle.hpp - a settings row whose control is an on/off switch.
#pragma once

#include "shell/SettingField.hpp"

class QCheckBox;

namespace postlark {

/// A `SettingField` whose control is a check box without a text of its own, centred beside the
/// labels; the row's title is its accessible name. It only shows and reports its state: the owner
/// connects `toggle()`'s signals.
///
/// Threading: main thread. Ownership: a QObject child of its parent. Errors: none.
class SettingToggle : public SettingField {
    Q_OBJECT

public:
    SettingToggle(const QString& title, const std::optional<QString>& description, QWidget* parent = nullptr);

    QCheckBox* toggle() const { return toggle_; }

private:
    QCheckBox* toggle_;
};

} // namespace postlark
