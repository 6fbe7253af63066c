// LinkGate.hpp - the one door through which links from the feeds reach the desktop.
#pragma once

#include <QUrl>

namespace tamber {

/// Opens links from the feeds (changelog items, catalogue entries) and the maker's pages in the
/// default browser, but only web addresses: a file:, smb: or .desktop target handed to the desktop's
/// opener could run or mount something. Main thread only (QDesktopServices). No errors: a refused
/// link and a failed open do nothing.
struct LinkGate {
    /// Whether `url` may be opened: a valid URL whose scheme is http or https in any letter case.
    static bool isOpenable(const QUrl& url);
    /// Opens `url` with QDesktopServices when it is openable; answers whether it was handed on.
    static bool open(const QUrl& url);
};

} // namespace tamber
