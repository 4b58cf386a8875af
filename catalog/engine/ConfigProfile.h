#pragma once
// The catalog item of a configuration profile: asks the daemon to install the profile, or to
// remove it when the catalog says it is installed, with user-level MDM enabled first when the
// link asks for it. Profiles may take a while: the item turns pending as soon as the daemon
// reports that the work has started, so the queue moves on, and ends in the background.

#include "catalog/engine/OVDeployableObject.h"

#include <atomic>

namespace ovane {

class ConfigProfile : public OVDeployableObject {
public:
    // From a catalog link ("...product=5&entity=configprofile&installed=true&enableUserLevelMdm=true"):
    // "installed" read as a yes/no value, user-level MDM only for the exact "true".
    static std::shared_ptr<ConfigProfile> fromUrl(const QString &link);

    bool currentlyInstalled() const { return m_currentlyInstalled; }
    void setCurrentlyInstalled(bool installed) { m_currentlyInstalled = installed; }

    QString classDisplayName() const override { return QStringLiteral("Config Profile"); }
    QImage defaultImage() const override;
    double percentComplete() override { return 100.0; }

    void run() override;
    void startMDMAction() override;
    void complete() override;
    void finishedAfterCancel() override;
    QString parseErrorMessage() override { return storedFailureText(); }

    void requestMDMAction();
    // The status text of the request: the removal or the install text with the name.
    QString getStartingMessage() const;
    // OS 10.7 or later; otherwise the error notice, and false.
    bool canRunOnOS() const;
    // The error notice of a failed install, naming the item ("This item" when unnamed).
    void displayErrorPopup() const;
    using OVDeployableObject::displayErrorPopup;

protected:
    void started(const QVariantMap &response) override;
    void outputData(const QVariantMap &response) override;
    void finished() override;
    void handleError(const zuno::ZUNOError &error) override;
    void handlePolicyError(const zuno::ZUNOError &error) override;

private:
    ConfigProfile() = default;
    // Tells the row once per request that the item waits in the background.
    void turnPendingOnce();

    std::atomic<bool> m_currentlyInstalled{false};
    std::atomic<bool> m_gotResponse{false};
};

} // namespace ovane
