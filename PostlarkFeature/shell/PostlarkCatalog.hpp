// PostlarkCatalog.hpp - the catalogue of the maker's other apps, as this program keeps it.
#pragma once

#include <memory>

namespace tamber {
class AppsCatalog;
} // namespace tamber

namespace postlark {

/// The catalogue that the "Other Apps" menu and the settings window's Our Apps tab show, cached in
/// the user's caches folder under the program's identifier, downloaded on the shared task pool.
///
/// Threading: main thread. Ownership: the caller owns the catalogue it makes (the application keeps
/// one for the life of the process). Errors: none; a failed download stays inside the catalogue.
struct PostlarkCatalog {
    /// A catalogue that has read the cache and started no download.
    static std::unique_ptr<tamber::AppsCatalog> make();
    /// The launch task: downloads `catalog` unless this process already has.
    static void loadIfNeeded(tamber::AppsCatalog& catalog);
};

} // namespace postlark
