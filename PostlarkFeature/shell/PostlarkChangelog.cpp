// PostlarkChangelog.cpp - the program's What's New window and the launch check that opens it.
#include "shell/PostlarkChangelog.hpp"

#include "platform/BuildConfiguration.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/TaskPoolRunner.hpp"
#include "shell/UserDefaultsKeyValueStore.hpp"

#include "TamberChangelog/ChangelogWindowPresenter.hpp"
#include "TamberChangelog/MakerEndpoints.hpp"

#include <QWidget>

namespace postlark {

namespace {

/// Secondary windows never keep the program alive once the main windows are closed.
void keepFromHoldingTheProgram(tamber::ChangelogWindowPresenter& presenter) {
    if (QWidget* window = presenter.window())
        window->setAttribute(Qt::WA_QuitOnClose, false);
}

} // namespace

QUrl PostlarkChangelog::feedURL() {
    return tamber::MakerEndpoints::updateServerDocument(QStringLiteral("/postlark/changelog.json"));
}

tamber::ChangelogWindowPresenter& PostlarkChangelog::presenter() {
    // Made once and never destroyed: its window may be open when the program ends.
    static auto* const presenter =
        new tamber::ChangelogWindowPresenter(QStringLiteral("Postlark"), feedURL(), taskPoolRunner());
    return *presenter;
}

std::optional<QString> PostlarkChangelog::buildVersion() {
#ifdef POSTLARK_VERSION
    return QStringLiteral(POSTLARK_VERSION);
#else
    return std::nullopt;
#endif
}

void PostlarkChangelog::showWhatsNewIfUpdated() {
    UserDefaultsKeyValueStore store(UserDefaults::standard());
    showWhatsNewIfUpdated(buildVersion(), store, &PostlarkChangelog::presenter);
}

void PostlarkChangelog::showWhatsNewIfUpdated(const std::optional<QString>& version,
                                              tamber::KeyValueStore& store,
                                              const PresenterAccess& presenter) {
    if (!version)
        return;
    tamber::ChangelogWindowPresenter& shown = presenter();
    shown.showIfUpdated(*version, store);
    keepFromHoldingTheProgram(shown);
}

void PostlarkChangelog::showWhatsNew() {
    tamber::ChangelogWindowPresenter& shown = presenter();
    shown.show();
    keepFromHoldingTheProgram(shown);
}

} // namespace postlark
