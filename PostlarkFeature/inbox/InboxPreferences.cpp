// InboxPreferences.cpp - the viewer and notification preferences of the inbox state.
#include "inbox/InboxPreferences.hpp"

#include "inbox/AssignProperty.hpp"
#include "inbox/InboxViewModel.hpp"
#include "platform/UserDefaults.hpp"

#include <string>
#include <utility>

namespace postlark {

InboxPreferences::InboxPreferences(InboxViewModel& model, UserDefaults& defaults)
    : model_(model), defaults_(defaults) {}

void InboxPreferences::read() {
    if (!defaults_.contains(playSoundDefaultsKey))
        defaults_.setBoolean(playSoundDefaultsKey, true);
    // A value that does not read as its type keeps the fallback and stays stored until the next write.
    model_.playSoundOnNewMail_ = defaults_.boolean(playSoundDefaultsKey).value_or(true);
    // Unlike the sound, nothing is seeded here: an absent key stays absent and reads as false.
    model_.decodeQuotedPrintableInRaw_ = defaults_.boolean(decodeQuotedPrintableDefaultsKey).value_or(false);
    model_.linkOpenBehavior_ = LinkOpenBehavior::defaultBrowser;
    // An absent or non-string value never equals the text, so it leaves the default browser set
    // just above.
    if (defaults_.value(linkOpenBehaviorDefaultsKey).value_or(nullptr) == "inAppBrowser")
        model_.linkOpenBehavior_ = LinkOpenBehavior::inAppBrowser;
    // Set first so that a non-string or an unknown text (such as "Dark") leaves automatic.
    model_.contentTheme_ = EmailContentTheme::automatic;
    if (auto stored = defaults_.value(contentThemeDefaultsKey); stored && stored->is_string())
        model_.contentTheme_ =
            emailContentThemeFromRawValue(stored->get<std::string>()).value_or(EmailContentTheme::automatic);
}

void InboxPreferences::setContentTheme(EmailContentTheme value) {
    if (assignProperty(model_.contentTheme_, std::move(value)))
        emit model_.contentThemeChanged();
    // Every call writes the raw text of the field now held, so it also replaces an unreadable
    // stored value. The write follows the signal, so listeners run while the defaults still hold
    // the old value.
    defaults_.setString(contentThemeDefaultsKey, std::string(rawValue(model_.contentTheme_)));
}

void InboxPreferences::setLinkOpenBehavior(LinkOpenBehavior value) {
    if (assignProperty(model_.linkOpenBehavior_, std::move(value)))
        emit model_.linkOpenBehaviorChanged();
    defaults_.setString(linkOpenBehaviorDefaultsKey, std::string(rawValue(model_.linkOpenBehavior_)));
}

void InboxPreferences::setPlaySoundOnNewMail(bool value) {
    if (assignProperty(model_.playSoundOnNewMail_, std::move(value)))
        emit model_.playSoundOnNewMailChanged();
    // Written changed or not: setting true over a stored non-boolean replaces it with a readable
    // true.
    defaults_.setBoolean(playSoundDefaultsKey, model_.playSoundOnNewMail_);
}

void InboxPreferences::setDecodeQuotedPrintableInRaw(bool value) {
    if (assignProperty(model_.decodeQuotedPrintableInRaw_, std::move(value))) {
        // The raw pane's display text was made under the other setting.
        model_.rawDisplayCache_.reset();
        emit model_.decodeQuotedPrintableInRawChanged();
    }
    // Written after the cache reset and the signal, so a listener reading the defaults still sees
    // the old value.
    defaults_.setBoolean(decodeQuotedPrintableDefaultsKey, model_.decodeQuotedPrintableInRaw_);
}

} // namespace postlark
