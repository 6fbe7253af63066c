// PreviewSchemeHandler.hpp - serves the preview's document and its inline parts to the web engine.
#pragma once

#include "model/EmailMessage.hpp"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

namespace postlark {

class MessageReader;

/// Answers the "postlark-message" URLs of one preview: "postlark-message://<token>/" is the current
/// themed document ("text/html; charset=utf-8", so a mail's own charset declaration cannot re-decode
/// our UTF-8) and ".../cid/<n>" the current message's attachment n with its MIME type
/// ("application/octet-stream" when empty), read through the reader's contained opener on the task
/// pool. Any other host, path or token answers UrlNotFound, so a page of an earlier message gets
/// nothing. Installed only on the preview's own profile.
///
/// Threading: main thread (the engine calls `requestStarted` there); files are read on the task
/// pool and answered from the Qt loop, which needs `QtMainThreadDispatcher` installed (the view
/// model does it). Ownership: a QObject; the message and the reader are shared. Errors: an unreadable or
/// refused file answers UrlNotFound; nothing throws.
class PreviewSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    /// Registers the scheme with the engine; must run before the QApplication is created.
    static void registerScheme();
    /// Whether this process registered the scheme, and so set the engine up for the preview.
    static bool isRegistered();
    static QByteArray schemeName();
    /// A fresh random host label for one prepared message.
    static QString newToken();
    /// The URL of the document of `token`.
    static QUrl documentURL(const QString& token);

    explicit PreviewSchemeHandler(QObject* parent = nullptr);
    ~PreviewSchemeHandler() override;

    /// What is served from now on: the document of `token` and the attachments of `message`.
    void setContent(const QString& token, QByteArray document, MessagePtr message,
                    std::shared_ptr<const MessageReader> reader);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void serveAttachment(QWebEngineUrlRequestJob* job, std::size_t index);

    QString token_;
    QByteArray document_;
    MessagePtr message_;
    std::shared_ptr<const MessageReader> reader_;
};

} // namespace postlark
