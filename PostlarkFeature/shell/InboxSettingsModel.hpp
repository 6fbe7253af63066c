// InboxSettingsModel.hpp - the settings window's view of the inbox view model.
#pragma once

#include "shell/SettingsModel.hpp"

namespace postlark {

class InboxViewModel;

/// Forwards every call to the view model and turns its three preference signals into
/// `preferencesChanged`.
///
/// Threading: main thread. Ownership: borrows the view model, which must outlive it. Errors: none.
class InboxSettingsModel final : public SettingsModel {
    Q_OBJECT

public:
    explicit InboxSettingsModel(InboxViewModel& viewModel, QObject* parent = nullptr);

    const ServerConfiguration& configuration() const override;
    void setConfiguration(ServerConfiguration configuration) override;
    bool isServerRunning() const override;
    QCoro::Task<> startServer() override;
    QCoro::Task<> stopServer() override;
    bool playSoundOnNewMail() const override;
    void setPlaySoundOnNewMail(bool value) override;
    bool decodeQuotedPrintableInRaw() const override;
    void setDecodeQuotedPrintableInRaw(bool value) override;
    LinkOpenBehavior linkOpenBehavior() const override;
    void setLinkOpenBehavior(LinkOpenBehavior value) override;

private:
    InboxViewModel& viewModel_;
};

} // namespace postlark
