// SettingToggle.cpp - a settings row whose control is an on/off switch.
#include "shell/SettingToggle.hpp"

#include <QCheckBox>

namespace postlark {

SettingToggle::SettingToggle(const QString& title, const std::optional<QString>& description, QWidget* parent)
    : SettingField(title, description, new QCheckBox, Alignment::centre, parent) {
    toggle_ = static_cast<QCheckBox*>(field());
    toggle_->setAccessibleName(title);
}

} // namespace postlark
