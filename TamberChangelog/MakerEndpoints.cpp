// MakerEndpoints.cpp - the addresses of the maker's web site and update server.
#include "TamberChangelog/MakerEndpoints.hpp"

#include "TamberChangelog/LinkGate.hpp"

namespace tamber {

namespace {

QUrl join(const char* root, const QString& path, const QString& fragment = {}) {
    // The path is appended as text and parsed strictly, so a malformed result is an invalid QUrl,
    // which LinkGate refuses to open.
    QUrl url(QString::fromUtf8(root) + path, QUrl::StrictMode);
    // An empty fragment adds no '#'.
    if (!fragment.isEmpty())
        url.setFragment(fragment);
    return url;
}

} // namespace

QUrl MakerEndpoints::siteRoot() {
    return join(TAMBER_SITE_ROOT, QStringLiteral("/"));
}

QString MakerEndpoints::siteDomain() {
    return QString::fromUtf8(TAMBER_SITE_DOMAIN);
}

QUrl MakerEndpoints::sitePage(const QString& path, const QString& fragment) {
    return join(TAMBER_SITE_ROOT, path, fragment);
}

QUrl MakerEndpoints::updateServerDocument(const QString& path) {
    return join(TAMBER_UPDATE_SERVER, path);
}

void MakerEndpoints::openWebsite() {
    // Goes through LinkGate, so the site root opens only if it is an http or https address.
    LinkGate::open(siteRoot());
}

} // namespace tamber
