// InboxSettingsModel.cpp - the settings window's view of the inbox view model.
#include "shell/InboxSettingsModel.hpp"

#include "inbox/InboxPreferences.hpp"
#include "inbox/InboxViewModel.hpp"
#include "inbox/ListenerControl.hpp"

#include <utility>

namespace postlark {

// Relays each of the view model's three preference signals as the one `preferencesChanged`, so a
// settings view refreshes after any of them.
InboxSettingsModel::InboxSettingsModel(InboxViewModel& viewModel, QObject* parent)
    : SettingsModel(parent), viewModel_(viewModel) {
    // The braced list deduces one member-pointer type, so the three signals must share a signature
    // for this loop to compile.
    for (auto signal :
         {&InboxViewModel::playSoundOnNewMailChanged, &InboxViewModel::decodeQuotedPrintableInRawChanged,
          &InboxViewModel::linkOpenBehaviorChanged})
        connect(&viewModel_, signal, this, &SettingsModel::preferencesChanged);
}

const ServerConfiguration& InboxSettingsModel::configuration() const {
    return viewModel_.configuration();
}

// Writes go to the view model's listener control, while `configuration()` reads from the view
// model itself.
void InboxSettingsModel::setConfiguration(ServerConfiguration configuration) {
    viewModel_.listener().setConfiguration(std::move(configuration));
}

bool InboxSettingsModel::isServerRunning() const {
    return viewModel_.isServerRunning();
}

// Returns the listener's task as is; starting and stopping are awaited by the caller, not here.
QCoro::Task<> InboxSettingsModel::startServer() {
    return viewModel_.listener().startServer();
}

QCoro::Task<> InboxSettingsModel::stopServer() {
    return viewModel_.listener().stopServer();
}

bool InboxSettingsModel::playSoundOnNewMail() const {
    return viewModel_.playSoundOnNewMail();
}

// Preference writes go to the view model's preferences object, and reads come from the view model;
// the other two setters follow the same split.
void InboxSettingsModel::setPlaySoundOnNewMail(bool value) {
    viewModel_.preferences().setPlaySoundOnNewMail(value);
}

bool InboxSettingsModel::decodeQuotedPrintableInRaw() const {
    return viewModel_.decodeQuotedPrintableInRaw();
}

void InboxSettingsModel::setDecodeQuotedPrintableInRaw(bool value) {
    viewModel_.preferences().setDecodeQuotedPrintableInRaw(value);
}

LinkOpenBehavior InboxSettingsModel::linkOpenBehavior() const {
    return viewModel_.linkOpenBehavior();
}

void InboxSettingsModel::setLinkOpenBehavior(LinkOpenBehavior value) {
    viewModel_.preferences().setLinkOpenBehavior(value);
}

} // namespace postlark
