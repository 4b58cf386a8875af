#pragma once
// The catalog item of an App Store application: asks the daemon to install it, or to remove
// it when the catalog says it is installed, with user-level MDM enabled first when the link
// asks for it. The daemon may answer with a store link, which opens in the store application,
// or ask for a volume-purchase invitation to be accepted first (code 4004), which becomes the
// invitation prompt. The row shows an indeterminate bar throughout.

#include "catalog/engine/OVDeployableObject.h"

#include <atomic>

namespace ovane {

class MacApp : public OVDeployableObject {
public:
    // From a catalog link ("...product=7&entity=app&installed=0&enableUserLevelMdm=true"):
    // "installed" read as a yes/no value, user-level MDM only for the exact "true".
    static std::shared_ptr<MacApp> fromUrl(const QString &link);

    bool currentlyInstalled() const { return m_currentlyInstalled; }
    void setCurrentlyInstalled(bool installed) { m_currentlyInstalled = installed; }

    QString classDisplayName() const override { return QStringLiteral("Mac App"); }
    QImage defaultImage() const override;
    double percentComplete() override { return 100.0; }

    void run() override;
    void startMDMAction() override;
    // Ends the item once: only while it executes, 3 s after the answer.
    void complete() override;
    QString parseErrorMessage() override { return storedFailureText(); }

    void requestMDMAction();
    QString getStartingMessage() const;
    // OS 10.7 or later; otherwise the error notice, and false.
    bool canRunOnOS() const;
    // Opens redirectURL, with "macappstores://" for every "https://", in the store
    // application (the open tool, waited for; its result is not looked at).
    void openInStore();
    void displayErrorPopupForError() const;

protected:
    void finished() override { complete(); }
    void handleError(const zuno::ZUNOError &error) override;
    void handlePolicyError(const zuno::ZUNOError &error) override;

private:
    MacApp() = default;

    std::atomic<bool> m_currentlyInstalled{false};
    std::atomic<bool> m_gotResponse{false}; // reset at every request; no answer reads it
};

} // namespace ovane
