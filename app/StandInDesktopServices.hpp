// StandInDesktopServices.hpp - the desktop services the windowed program uses until the Linux ones land.
#pragma once

#include "platform/Clipboard.hpp"
#include "platform/LauncherBadge.hpp"
#include "platform/Notifier.hpp"
#include "platform/SavePanel.hpp"
#include "platform/SoundPlayer.hpp"
#include "platform/Workspace.hpp"

namespace postlark {

/// Every desktop service in one object: the clipboard is Qt's; notifications, the badge and the sound
/// do nothing; the workspace refuses every request and the save dialog answers "cancelled". The
/// application object replaces it with the desktop layer's services.
///
/// Threading: main thread (completions run on the calling thread, at once). Ownership: owned by the
/// windowed run and kept alive for as long as the view model. Errors: none.
class StandInDesktopServices final : public Notifier,
                                     public LauncherBadge,
                                     public SoundPlayer,
                                     public Clipboard,
                                     public Workspace,
                                     public SavePanel {
public:
    void readSettings(SettingsCompletion completion) override;
    void requestAuthorization(AuthorizationCompletion completion) override;
    void post(Notifier::Request request, PostCompletion completion) override;

    void setCount(std::int64_t count) override;
    void setLabel(const std::string& label) override;

    void playNewMailSound() override;

    void clear() override;
    void setText(const std::string& text) override;

    bool revealInFileManager(const std::filesystem::path& item) override;
    bool openFile(const std::filesystem::path& file) override;
    bool openURL(const std::string& url) override;

    void ask(SavePanel::Request request, SavePanel::Completion completion) override;
};

} // namespace postlark
