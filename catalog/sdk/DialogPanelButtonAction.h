#pragma once
// The answer to the dialog panel, and the reason codes a dialog is shown for.

#include <memory>

class QObject;

namespace ovane {

// Why a dialog is shown; handed back to its answering object with the click.
namespace DialogPanelReason {
enum : int {
    FatalQuit = 0,           // the client preferences cannot be read; "OK" quits
    ItemFailed = 1,          // a catalog item failed
    PageAlert = 2,           // an alert from the catalog page's script
    HelpTableOnly = 3,       // never shown; a key of the help table only
    PageLoadError = 4,       // a page load was interrupted
    RestartOnQuit = 5,       // a restart is required before quitting
    QuitWithActiveItems = 6, // quitting with unfinished items ("No", "Yes")
    StopItem = 7,            // stop a running item? ("No", "Yes")
    ErrorDialog = 8,         // an error reported by a catalog item
};
} // namespace DialogPanelReason

// An object that answers a dialog: catalog items, queue rows, the application controller.
class DialogPanelButtonAction {
public:
    virtual ~DialogPanelButtonAction() = default;

    // The user clicked a button of the dialog shown with this object; called on the main
    // thread, once per dialog. sender is the clicked button (or nullptr); the panel's
    // lastClickedButton says which it was: 1 the main button, 0 another. Read it here: the
    // next queued dialog resets it once this one has gone.
    virtual void buttonClicked(QObject *sender, int reason) = 0;

    // A handle that does not own action, for an answering object that outlives the panel
    // (the application controller).
    static std::shared_ptr<DialogPanelButtonAction> unowned(DialogPanelButtonAction *action)
    {
        return std::shared_ptr<DialogPanelButtonAction>(std::shared_ptr<void>(), action);
    }
};

} // namespace ovane
