// ActionsFixture.hpp - the view model on a real store, with helpers for the actions on stored mail.
#pragma once

#include "InboxFixture.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace postlark::testing {

/// Builds the model at set-up. `load` hands the store's mailboxes to the model directly, so a test
/// does not depend on what `refresh` reconciles.
class ActionsFixture : public InboxFixture {
protected:
    void SetUp() override { makeModel(); }

    void load(std::optional<std::string> selected = std::nullopt) {
        model->setMailboxes(storage().mailboxes());
        if (selected)
            model->setSelectedMailboxID(selected);
    }

    /// Whether the loading and list code of the model is present (it locates loaded messages).
    bool loadingLanded() {
        if (model->mailboxes().empty() || model->mailboxes().front().messages.empty())
            return false;
        return model->locateMessage(model->mailboxes().front().messages.front()->id).has_value();
    }

    std::filesystem::path root() { return storage().rootPath(); }

    /// The folder whose directory holds the message's raw.eml now, or "" when none does.
    std::string folderOnDisk(const MessagePtr& message) {
        for (const auto& entry : std::filesystem::directory_iterator(root()))
            if (std::filesystem::exists(entry.path() / message->id.string() / "raw.eml"))
                return entry.path().filename().string();
        return "";
    }

    std::string status() { return model->statusMessage().value_or("<none>"); }
};

} // namespace postlark::testing
