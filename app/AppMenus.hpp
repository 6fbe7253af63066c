// AppMenus.hpp - the menu bar of every main window: one set of actions, refreshed from the state.
#pragma once

#include "inbox/MessageCommands.hpp"
#include "inbox/MessageViewMode.hpp"

#include <QKeySequence>
#include <QObject>

#include <array>
#include <functional>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QWidget;

namespace tamber {
class AppsCatalog;
} // namespace tamber

namespace postlark {

class InboxViewModel;
class RebuildScheduler;
class UpdaterController;
class Workspace;

/// The menus File, Edit, Message, Server and Help. Each main window gets menus of its own over the
/// same actions, whose shortcuts work in whichever main window is active. Enablement, titles and
/// check marks are refreshed from the view model's and the updater's change signals (once per loop
/// turn, not when a menu opens), so the shortcut of a disabled item never fires. The message items
/// are `MessageCommands` on the selection: they queue their work and read their targets when it
/// runs. The text-editing items act on the focused text field and are enabled only while one has
/// focus, so their keys reach other widgets untouched; a focused editable field keeps Ctrl+Backspace
/// and Ctrl+Delete for itself (see `eventFilter`).
///
/// Threading: main thread. Ownership: owns the actions; each window owns its menus. `model`,
/// `updater`, `catalog` and `workspace` are borrowed and outlive this object. Errors: none.
class AppMenus final : public QObject {
    Q_OBJECT

public:
    /// What the menus ask of the application object.
    struct Commands {
        std::function<void()> newWindow;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> openSettings;
        std::function<void()> openAbout;
        std::function<void()> showWhatsNew;
    };

    enum class Item {
        newWindow,
        closeWindow,
        quit,
        undo,
        redo,
        cut,
        copy,
        paste,
        deleteText,
        selectAll,
        find,
        settings,
        deleteMessages,
        restoreFromTrash,
        markAsRead,
        markAsUnread,
        refresh,
        emptyTrash,
        toggleServer,
        help,
        whatsNew,
        checkForUpdates,
        about,
    };
    static constexpr int itemCount = static_cast<int>(Item::about) + 1;

    AppMenus(InboxViewModel& model, UpdaterController& updater, tamber::AppsCatalog& catalog,
             Workspace& workspace, Commands commands, QObject* parent = nullptr);
    ~AppMenus() override;

    /// Fills `window`'s menu bar with its own menus over the shared actions.
    void attachTo(QMainWindow& window);

    QAction* action(Item item) const { return actions_[static_cast<int>(item)]; }
    QAction* viewModeAction(MessageViewMode mode) const;

    /// Recomputes every state now (normally queued after a change).
    void refreshNow();

protected:
    /// Before shortcuts are matched: brings a queued refresh forward, and lets an editable text field
    /// keep the word-deleting keys (Ctrl+Backspace edits the field and never reaches "Delete", which
    /// moves messages to the Trash).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeAction(Item item, const QString& text, const QKeySequence& shortcut = {});
    void buildActions();
    void watchState();
    void refreshTextEditing();
    void runOnFocusedField(const char* method);
    /// Queues `work` for the next loop turn, where it reads its targets.
    void queue(std::function<void()> work);
    QMenu* makeMenu(QWidget* bar, const QString& title);

    InboxViewModel& model_;
    MessageCommands messageCommands_;
    UpdaterController& updater_;
    tamber::AppsCatalog& catalog_;
    Workspace& workspace_;
    Commands commands_;
    std::array<QAction*, itemCount> actions_{};
    std::array<QAction*, allMessageViewModes.size()> viewModeActions_{};
    QActionGroup* viewModes_ = nullptr;
    RebuildScheduler* refresh_ = nullptr;
};

} // namespace postlark
