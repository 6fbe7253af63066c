// PostlarkCatalog.cpp - the catalogue of the maker's other apps, as this program keeps it.
#include "shell/PostlarkCatalog.hpp"

#include "platform/AppPaths.hpp"
#include "shell/TaskPoolRunner.hpp"
#include "widgets/QStringFromUTF8.hpp"

#include "TamberApps/AppsCache.hpp"
#include "TamberApps/AppsCatalog.hpp"

namespace postlark {

std::unique_ptr<tamber::AppsCatalog> PostlarkCatalog::make() {
    return std::make_unique<tamber::AppsCatalog>(tamber::AppsCatalog::Options{
        taskPoolRunner(), tamber::AppsCache::defaultFile(qStringFromUTF8(AppPaths::applicationIdentifier))});
}

void PostlarkCatalog::loadIfNeeded(tamber::AppsCatalog& catalog) {
    catalog.loadIfNeeded(tamber::AppsCatalog::defaultFeedURL());
}

} // namespace postlark
