// SettingsModel.hpp - what the settings window reads and changes of the application state.
#pragma once

#include "inbox/LinkOpenBehavior.hpp"
#include "model/ServerConfiguration.hpp"

#include <QObject>
#include <qcoro/qcorotask.h>

namespace postlark {

/// The listener configuration in force, the listeners' running state and the viewer preferences,
/// as the settings window uses them. The application hands in `InboxSettingsModel` over its view
/// model; tests hand in a fake that records what the window does.
///
/// Threading: main thread only. Ownership: the window borrows it; it must outlive the window.
/// Errors: none reach the caller (a failed start is reported by the model itself).
class SettingsModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~SettingsModel() override;

    /// The configuration the listeners are started with.
    virtual const ServerConfiguration& configuration() const = 0;
    /// Makes `configuration` the one in force and saves it; starts or stops nothing.
    virtual void setConfiguration(ServerConfiguration configuration) = 0;
    virtual bool isServerRunning() const = 0;
    /// Both start and stop do nothing when the listeners already are in that state.
    virtual QCoro::Task<> startServer() = 0;
    virtual QCoro::Task<> stopServer() = 0;

    // Preferences that are saved as soon as they are set; `preferencesChanged` follows any change.
    virtual bool playSoundOnNewMail() const = 0;
    virtual void setPlaySoundOnNewMail(bool value) = 0;
    virtual bool decodeQuotedPrintableInRaw() const = 0;
    virtual void setDecodeQuotedPrintableInRaw(bool value) = 0;
    virtual LinkOpenBehavior linkOpenBehavior() const = 0;
    virtual void setLinkOpenBehavior(LinkOpenBehavior value) = 0;

signals:
    void preferencesChanged();
};

} // namespace postlark
