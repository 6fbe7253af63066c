// PreviewSchemeHandler.cpp - serves the preview's document and its inline parts to the web engine.
#include "viewer/html/PreviewSchemeHandler.hpp"

#include "inbox/MessageReader.hpp"
#include "platform/SecureRandom.hpp"
#include "platform/TaskPoolAwaitable.hpp"
#include "viewer/html/PreviewHTML.hpp"

#include <QBuffer>
#include <QPointer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <qcoro/qcorotask.h>

#include <array>
#include <cstdint>
#include <exception>

namespace postlark {

namespace {

/// Hands `bytes` to the job; the buffer goes when the job does.
void reply(QWebEngineUrlRequestJob* job, const QByteArray& contentType, QByteArray bytes) {
    // The buffer has no parent. It is deleted after the job's destroyed signal, so it stays
    // readable for as long as the job uses it.
    auto* buffer = new QBuffer;
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    QObject::connect(job, &QObject::destroyed, buffer, &QObject::deleteLater);
    job->reply(contentType, buffer);
}

// The message and reader are held by shared pointers, so a later setContent cannot free them
// during the read. The job is held through a QPointer because it can be destroyed while the read
// is awaited.
QCoro::Task<> readAttachment(QPointer<QWebEngineUrlRequestJob> job, MessagePtr message,
                             std::shared_ptr<const MessageReader> reader, std::size_t index) {
    // The index was checked against the attachment count in requestStarted before this coroutine
    // started.
    auto read = [message, reader, index]() -> std::optional<std::string> {
        return reader->openFile(*message, message->attachments[index].storage.relativePath).read();
    };
    std::optional<std::string> bytes;
    try {
        bytes = co_await onTaskPool(std::move(read));
    } catch (const std::exception&) {
        bytes = std::nullopt; // refused, gone or unreadable: the image shows broken
    }
    // The request went away during the read; nothing is left to answer.
    if (!job)
        co_return;
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        co_return;
    }
    // An attachment with no recorded MIME type is sent as application/octet-stream.
    const std::string& mimeType = message->attachments[index].mimeType;
    const QByteArray contentType = mimeType.empty() ? QByteArrayLiteral("application/octet-stream")
                                                    : QByteArray::fromStdString(mimeType);
    reply(job, contentType, QByteArray::fromStdString(*bytes));
}

// A function-local static that is set once registerScheme has run.
bool& registered() {
    static bool value = false;
    return value;
}

} // namespace

bool PreviewSchemeHandler::isRegistered() {
    return registered();
}

void PreviewSchemeHandler::registerScheme() {
    // Not secure (it would block or upgrade a mail's http images) and no local access: the page
    // reaches nothing but its own host.
    QWebEngineUrlScheme scheme(schemeName());
    // Host syntax puts the token in the URL's host, which requestStarted compares with the current
    // token.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
    registered() = true;
}

QByteArray PreviewSchemeHandler::schemeName() {
    return QByteArray(PreviewHTML::scheme.data(), static_cast<qsizetype>(PreviewHTML::scheme.size()));
}

QString PreviewSchemeHandler::newToken() {
    // Eight random bytes become 16 lower-case hex characters, which form a valid lower-case host
    // label as cidURL requires.
    std::array<std::uint8_t, 8> bytes{};
    SecureRandom::fill(bytes);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
            .toHex());
}

// The result is "<scheme>://<token>/". Its path "/" with no query is what requestStarted answers
// with the document.
QUrl PreviewSchemeHandler::documentURL(const QString& token) {
    return QUrl(QString::fromLatin1(schemeName()) + QStringLiteral("://") + token + QLatin1Char('/'));
}

PreviewSchemeHandler::PreviewSchemeHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

PreviewSchemeHandler::~PreviewSchemeHandler() = default;

void PreviewSchemeHandler::setContent(const QString& token, QByteArray document, MessagePtr message,
                                      std::shared_ptr<const MessageReader> reader) {
    // Replaces everything served. A read already in flight keeps its own copies of the previous
    // message and reader.
    token_ = token;
    document_ = std::move(document);
    message_ = std::move(message);
    reader_ = std::move(reader);
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // An empty token means no content has been set yet. A host from any other token and any method
    // except GET get UrlNotFound.
    if (token_.isEmpty() || url.host() != token_ || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QString path = url.path();
    if (path == QLatin1String("/") && !url.hasQuery()) {
        reply(job, QByteArrayLiteral("text/html; charset=utf-8"), document_);
        return;
    }
    // cidIndex rejects anything but "/cid/" followed by decimal digits with no leading zero. An
    // index at or past the attachment count also fails.
    const std::optional<std::size_t> index = PreviewHTML::cidIndex(path.toStdString());
    if (!index || !message_ || !reader_ || *index >= message_->attachments.size()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    serveAttachment(job, *index);
}

void PreviewSchemeHandler::serveAttachment(QWebEngineUrlRequestJob* job, std::size_t index) {
    // The returned task is not kept. The coroutine finishes on its own and answers or fails the
    // job when the read completes.
    readAttachment(QPointer<QWebEngineUrlRequestJob>(job), message_, reader_, index);
}

} // namespace postlark
