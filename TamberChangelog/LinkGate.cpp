// LinkGate.cpp - the one door through which links from the feeds reach the desktop.
#include "TamberChangelog/LinkGate.hpp"

#include <QDesktopServices>

namespace tamber {

bool LinkGate::isOpenable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
           scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool LinkGate::open(const QUrl& url) {
    if (!isOpenable(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}

} // namespace tamber
