// DesktopServices.hpp - the desktop services the inbox state is handed at construction.
#pragma once

namespace postlark {

class Clipboard;
class LauncherBadge;
class Notifier;
class SavePanel;
class SoundPlayer;
class Workspace;

/// The desktop services the view model talks to, by reference: the caller keeps each alive for as
/// long as the view model lives (the application owns them; tests hand in fakes).
struct DesktopServices {
    Notifier& notifier;
    LauncherBadge& launcherBadge;
    SoundPlayer& soundPlayer;
    Clipboard& clipboard;
    Workspace& workspace;
    SavePanel& savePanel;
};

} // namespace postlark
