// SettingsModel.cpp - what the settings window reads and changes of the application state.
#include "shell/SettingsModel.hpp"

namespace postlark {

SettingsModel::~SettingsModel() = default;

} // namespace postlark
