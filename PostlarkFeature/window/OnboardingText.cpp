// OnboardingText.cpp - the endpoint and example configuration texts of the first-run card.
#include "window/OnboardingText.hpp"

#include <QStringList>

namespace postlark {

namespace {

// Wraps the text in double quotes with no escaping of quotes inside it.
QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

} // namespace

QString OnboardingText::displayHost(const ServerConfiguration& configuration) {
    const QString stored = QString::fromStdString(configuration.bindAddress);
    if (stored.isEmpty() || stored == QStringLiteral("0.0.0.0"))
        return QStringLiteral("127.0.0.1");
    return stored;
}

QString OnboardingText::endpointLine(const ServerConfiguration& configuration) {
    // `QString::number` writes the port as plain decimal digits with no grouping.
    return displayHost(configuration) + u':' + QString::number(configuration.port);
}

QString OnboardingText::snippetText(OnboardingSnippet snippet, const ServerConfiguration& configuration) {
    const QString host = displayHost(configuration);
    const QString port = QString::number(configuration.port);
    // These are fixed sample credentials; the card itself states that any username and password
    // are accepted.
    const QString user = QStringLiteral("myapp");
    const QString password = QStringLiteral("wombat");
    QStringList lines;
    // All three enum values are handled. A value outside them would leave `lines` empty and return
    // an empty text.
    switch (snippet) {
    case OnboardingSnippet::laravel:
        lines = {QStringLiteral("MAIL_MAILER=smtp"), QStringLiteral("MAIL_HOST=") + host,
                 QStringLiteral("MAIL_PORT=") + port, QStringLiteral("MAIL_USERNAME=") + user,
                 QStringLiteral("MAIL_PASSWORD=") + password};
        break;
    case OnboardingSnippet::nodemailer:
        lines = {QStringLiteral("nodemailer.createTransport({"),
                 QStringLiteral("  host: ") + quoted(host) + u',', QStringLiteral("  port: ") + port + u',',
                 QStringLiteral("  auth: { user: ") + quoted(user) + QStringLiteral(", pass: ") +
                     quoted(password) + QStringLiteral(" }"),
                 QStringLiteral("})")};
        break;
    case OnboardingSnippet::rails:
        lines = {QStringLiteral("config.action_mailer.smtp_settings = {"),
                 QStringLiteral("  address: ") + quoted(host) + u',',
                 QStringLiteral("  port: ") + port + u',',
                 QStringLiteral("  user_name: ") + quoted(user) + u',',
                 QStringLiteral("  password: ") + quoted(password),
                 QStringLiteral("}")};
        break;
    }
    // Joining with a line feed puts no newline after the last line.
    return lines.join(u'\n');
}

} // namespace postlark
