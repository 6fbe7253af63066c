// PostlarkCatalog.cpp - the process's one catalogue of the maker's other apps.
#include "shell/PostlarkCatalog.hpp"

#include "inbox/QStringFromUTF8.hpp"
#include "platform/AppPaths.hpp"
#include "shell/TaskPoolRunner.hpp"

#include "TamberApps/AppsCache.hpp"
#include "TamberApps/AppsCatalog.hpp"

namespace postlark {

tamber::AppsCatalog& PostlarkCatalog::shared() {
    static auto* const catalog = new tamber::AppsCatalog(
        {taskPoolRunner(), tamber::AppsCache::defaultFile(qStringFromUTF8(AppPaths::applicationIdentifier))});
    return *catalog;
}

void PostlarkCatalog::loadIfNeeded() {
    shared().loadIfNeeded(tamber::AppsCatalog::defaultFeedURL());
}

} // namespace postlark
