// PostlarkCatalog.hpp - the process's one catalogue of the maker's other apps.
#pragma once

namespace tamber {
class AppsCatalog;
} // namespace tamber

namespace postlark {

/// The catalogue that the "Other Apps" menu and the settings window's Our Apps tab show, cached in
/// the user's caches folder under the program's identifier, downloaded on the shared task pool.
///
/// Threading: main thread (the first `shared()` call is safe from any thread). Ownership: lives until
/// the process ends. Errors: none; a failed download stays inside the catalogue.
struct PostlarkCatalog {
    /// The one catalogue, made on first access (reading the cache, starting no download).
    static tamber::AppsCatalog& shared();
    /// The launch task: downloads the catalogue unless this process already has.
    static void loadIfNeeded();
};

} // namespace postlark
