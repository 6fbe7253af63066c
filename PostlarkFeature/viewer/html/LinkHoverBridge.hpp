// LinkHoverBridge.hpp - the host end of the preview page's "linkHover" messages.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace postlark {

/// The object the page's hover script reaches through the web channel as "linkHover". Each
/// `postMessage` is read as the script's protocol says (a map with "type" "enter" and a string
/// "url", or "type" "leave") and anything else is dropped without a trace.
///
/// Threading: main thread (the channel delivers there). Ownership: a QObject. Errors: none.
class LinkHoverBridge final : public QObject {
    Q_OBJECT

public:
    /// What one message asks for.
    struct Report {
        enum class Kind { ignored, enter, leave };
        Kind kind = Kind::ignored;
        QString url; ///< for `enter`; may be empty

        friend bool operator==(const Report&, const Report&) = default;
    };

    static Report read(const QVariant& body);

    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QVariant& body);

signals:
    void entered(const QString& url);
    void left();
};

} // namespace postlark
