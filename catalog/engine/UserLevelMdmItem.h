#pragma once
// What a user-level MDM enabler (UserLevelMdmInstaller) asks of the item it works for and tells
// it: the item's status text and response timer, whether it still runs, and the outcome.
// OVDeployableObject is the one such item; the enabler knows it only through this.

#include <QString>

namespace ovane {

class UserLevelMdmItem {
public:
    virtual ~UserLevelMdmItem() = default;
    virtual bool isExecuting() const = 0;
    virtual void startFeedbackTimer() = 0;
    virtual void stopFeedbackTimer() = 0;
    virtual void updateItunesView(const QString &text) = 0;
    virtual void userLevelMdmInstallationCompleted() = 0;
    virtual void userLevelMdmInstallationFailed(const QString &text) = 0;
};

} // namespace ovane
