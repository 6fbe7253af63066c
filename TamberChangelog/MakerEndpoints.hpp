// MakerEndpoints.hpp - the addresses of the maker's web site and update server.
#pragma once

#include <QString>
#include <QUrl>

namespace tamber {

/// The maker's web site (pages opened in the browser, the app catalogue) and its update server (the
/// changelog documents). The roots are fixed at build time by the CMake cache variables
/// TAMBER_SITE_ROOT, TAMBER_SITE_DOMAIN and TAMBER_UPDATE_SERVER, so a test build can point them at a
/// local server. Stateless; safe from any thread.
struct MakerEndpoints {
    /// The web site's root address, such as https://tarnwright.com/.
    static QUrl siteRoot();
    /// The web domain shown in texts ("See them at tarnwright.com").
    static QString siteDomain();
    /// A page of the web site: `path` begins with "/" ("/privacy"); `fragment` without "#".
    static QUrl sitePage(const QString& path, const QString& fragment = {});
    /// A document on the update server: `path` begins with "/" ("/postlark/changelog.json").
    static QUrl updateServerDocument(const QString& path);
    /// Opens the web site's root in the default browser (the catalogue's "Visit … Website").
    static void openWebsite();
};

} // namespace tamber
