// SettingPicker.cpp - a settings row whose control is a pop-up list of options.
#include "shell/SettingPicker.hpp"

#include <QComboBox>

namespace postlark {

namespace {

/// Qt's accessible combo box offers its press whatever the box's state and opens the list on it;
/// disabled (on a settings tab not shown, say), this box opens nothing.
class PickerBox final : public QComboBox {
public:
    void showPopup() override {
        if (isEnabled() && isVisible())
            QComboBox::showPopup();
    }
};

} // namespace

SettingPicker::SettingPicker(const QString& title, const std::optional<QString>& description, QWidget* parent)
    : SettingField(title, description, new PickerBox, Alignment::centre, parent) {
    picker_ = static_cast<QComboBox*>(field());
    picker_->setAccessibleName(title);
    picker_->setMaximumWidth(220);
}

} // namespace postlark
