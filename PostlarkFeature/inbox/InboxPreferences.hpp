// InboxPreferences.hpp - the viewer and notification preferences of the inbox state, read from and written
// to the user defaults.
#pragma once

#include "inbox/EmailContentTheme.hpp"
#include "inbox/LinkOpenBehavior.hpp"

#include <string_view>

namespace postlark {

class InboxViewModel;
class UserDefaults;

/// The one writer of the view model's four preferences that live in the user defaults:
/// `playSoundOnNewMail`, `decodeQuotedPrintableInRaw`, `linkOpenBehavior` and `contentTheme`. Each
/// assignment follows the view model's change rule (an equal value notifies nobody) and writes the
/// value to the user defaults, changed or not. The values themselves and their signals live on the
/// view model.
///
/// Threads: main thread only.
///
/// Ownership: owned by the view model, which it references; the user defaults are borrowed and
/// outlive the view model.
///
/// Errors: none. A stored value that does not read as its type, or an unknown text, reads as the
/// fallback and stays stored until the next assignment; a failed write keeps the assigned value.
class InboxPreferences {
public:
    static constexpr std::string_view playSoundDefaultsKey = "playSoundOnNewMail";
    static constexpr std::string_view decodeQuotedPrintableDefaultsKey = "decodeQuotedPrintableInRaw";
    static constexpr std::string_view linkOpenBehaviorDefaultsKey = "linkOpenBehavior";
    static constexpr std::string_view contentThemeDefaultsKey = "emailContentTheme";

    InboxPreferences(InboxViewModel& model, UserDefaults& defaults);
    InboxPreferences(const InboxPreferences&) = delete;
    InboxPreferences& operator=(const InboxPreferences&) = delete;

    /// Gives the view model the stored preferences, as plain initialisations (nothing notifies). Only
    /// "playSoundOnNewMail" is written, as true, when nothing at all is stored under it.
    void read();

    void setPlaySoundOnNewMail(bool value);
    void setDecodeQuotedPrintableInRaw(bool value);
    void setLinkOpenBehavior(LinkOpenBehavior value);
    void setContentTheme(EmailContentTheme value);

private:
    InboxViewModel& model_;
    UserDefaults& defaults_;
};

} // namespace postlark
