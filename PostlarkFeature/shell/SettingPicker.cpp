// SettingPicker.cpp - a settings row whose control is a pop-up list of options.
#include "shell/SettingPicker.hpp"

#include <QComboBox>

namespace postlark {

SettingPicker::SettingPicker(const QString& title, const std::optional<QString>& description, QWidget* parent)
    : SettingField(title, description, new QComboBox, Alignment::centre, parent) {
    picker_ = static_cast<QComboBox*>(field());
    picker_->setAccessibleName(title);
    picker_->setMaximumWidth(220);
}

} // namespace postlark
