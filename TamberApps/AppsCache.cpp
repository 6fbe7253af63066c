// AppsCache.cpp - the catalogue's copy on disk.
#include "TamberApps/AppsCache.hpp"

#include "TamberChangelog/MakerEndpoints.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>

namespace tamber {

// Reverses the site domain's labels and appends "tamber", e.g. "example.com" becomes
// "com.example.tamber"; skipping empty parts means a stray dot adds no empty label, and an empty
// domain gives just "tamber".
QString AppsCache::fallbackIdentifier() {
    QStringList labels = MakerEndpoints::siteDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(labels.begin(), labels.end());
    labels.append(QStringLiteral("tamber"));
    return labels.join(QLatin1Char('.'));
}

// Returns an empty path when there is neither an absolute XDG_CACHE_HOME nor a HOME; `load` and
// `save` treat an empty path as no file.
QString AppsCache::defaultFile(const QString& applicationIdentifier) {
    QString caches = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    // The base directory specification ignores a relative value.
    if (caches.isEmpty() || QDir::isRelativePath(caches)) {
        const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
        if (home.isEmpty())
            return {};
        caches = home + QStringLiteral("/.cache");
    }
    const QString folder = applicationIdentifier.isEmpty() ? fallbackIdentifier() : applicationIdentifier;
    return caches + QLatin1Char('/') + folder + QStringLiteral("/tamber-apps.json");
}

std::optional<AppsFeed> AppsCache::load(const QString& file) {
    if (file.isEmpty())
        return std::nullopt;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed tells an oversized file from one exactly at the limit.
    const QByteArray bytes = input.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return std::nullopt;
    DecodeResult<AppsFeed> decoded = AppsFeed::decode(std::string_view(bytes.constData(), bytes.size()));
    return std::move(decoded.value);
}

// Failures are silently ignored; `QSaveFile` writes to a temporary file and replaces the target
// only on `commit`, so a failed write leaves the previous cache in place.
void AppsCache::save(const QString& file, std::string_view bytes) {
    if (file.isEmpty())
        return;
    // Parent folders are created first, as the application's cache folder may not exist yet.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile output(file);
    if (!output.open(QIODevice::WriteOnly))
        return;
    output.write(bytes.data(), static_cast<qint64>(bytes.size()));
    output.commit();
}

} // namespace tamber
