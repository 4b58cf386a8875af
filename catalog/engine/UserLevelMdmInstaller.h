#pragma once
// Enables user-level MDM for the user before a profile or App Store item sends its own
// request, when the item's link asks for it: below OS 10.10 the user is asked first; then the
// daemon is asked ("EnableUserLevelMdm") under the item's response timer, and the item hears
// the outcome through its userLevelMdmInstallationCompleted (it waits 10 s and sends its
// request) or userLevelMdmInstallationFailed.
//
// Threads: made, started and answered (the prompt) on the main thread. The daemon's responses
// run on a worker of the enabler's own, so that the 10-second wait after enabling holds
// neither the daemon link's worker nor the item's; status texts go to the main thread and are
// waited for. Made once per item, which holds it; it holds its item weakly. An item that has
// ended (its time-out, the user's stop) takes no answer of the enabling any more: the enabler
// stops listening at the next response.

#include "catalog/engine/OVResponseListener.h"
#include "catalog/engine/UserLevelMdmItem.h"
#include "catalog/sdk/DialogPanelButtonAction.h"

#include <QVariantMap>

#include <memory>

namespace ovane {

class UserLevelMdmInstaller : public DialogPanelButtonAction,
                              public std::enable_shared_from_this<UserLevelMdmInstaller> {
    struct Token {};

public:
    // The enabler of item (the item whose timer it uses and which it tells the outcome).
    static std::shared_ptr<UserLevelMdmInstaller> create(std::weak_ptr<UserLevelMdmItem> item);
    UserLevelMdmInstaller(Token, std::weak_ptr<UserLevelMdmItem> item);
    UserLevelMdmInstaller(const UserLevelMdmInstaller &) = delete;
    UserLevelMdmInstaller &operator=(const UserLevelMdmInstaller &) = delete;

    // Enables at once on OS 10.10 or later; asks the user first on older systems.
    void startInstallation();
    // The question on the application's dialog panel; its answer comes to buttonClicked.
    void promptUser();
    void buttonClicked(QObject *sender, int reason) override;
    // The enable request, under the item's response timer.
    void startUserLevelMdmEnablement();
    void removeObservers();
    bool isRegistered() const { return m_responses.isListening(); }

    // One response (on the enabler's worker).
    void zunoDaemonResponse(const QVariantMap &response);

private:
    void enableMdmFinished(UserLevelMdmItem &item);
    void enableMdmError(UserLevelMdmItem &item);

    std::weak_ptr<UserLevelMdmItem> m_deployableObject;
    OVResponseListener m_responses;
};

} // namespace ovane
