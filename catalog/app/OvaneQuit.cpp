#include "catalog/app/OvaneQuit.h"

#include "catalog/app/OvaneAppParts.h"
#include "catalog/app/OvaneCleanupRequest.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "platform/ComputerRestart.h"
#include "platform/RunLoop.h"
#include "support/ZUNOHardwareIdentification.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <algorithm>

using zuno::platform::RunLoop;

namespace ovane {

namespace {

// How long the quit waits for the clean-up request to leave.
constexpr int QuitCleanupWaitMs = 1000;

// The controller's own dialogs, which differ only in their texts: by the reason their answer
// comes back with. The heading and message are localized keys; no cancel button without a
// cancel title.
struct OvaneOwnDialog {
    int reason;
    const char *heading;
    const char *message;
    const char *buttonTitle;
    const char *cancelTitle;
};
const OvaneOwnDialog OvaneOwnDialogs[] = {
    {DialogPanelReason::RestartOnQuit, "HEADING_REBOOT", "BODY_REBOOT", "Reboot", nullptr},
    {DialogPanelReason::QuitWithActiveItems, "HEADING_EXIT_WITH_ITEMS", "BODY_EXIT_WITH_ITEMS", "No", "Yes"},
    {OvaneQuit::RebootFailedReason, "HEADING_REBOOT_FAILED", "BODY_REBOOT_FAILED", "OK", nullptr},
};

} // namespace

OvaneQuit::OvaneQuit(OvaneAppHost &controller)
    : m_host(controller), m_decision({[this] { return m_host.services().requiresRestart(); },
                                      [this] {
                                          const auto &queue = m_host.parts().installerQueue;
                                          return queue ? queue->count() : 0;
                                      }})
{
}

void OvaneQuit::terminate()
{
    if (m_launchWait) {
        m_quitDuringLaunch = true;
        m_launchWait->quit();
        return;
    }
    if (m_terminated || !shouldTerminate())
        return;
    quitNow();
}

bool OvaneQuit::commitData(bool interactionAllowed)
{
    if (m_terminated)
        return true;
    if (shouldTerminate()) {
        quitNow();
        return true;
    }
    return !interactionAllowed;
}

void OvaneQuit::quitNow()
{
    m_terminated = true;
    if (m_quitHandler)
        m_quitHandler();
    else if (m_running)
        QCoreApplication::exit(0);
}

bool OvaneQuit::shouldTerminate()
{
    if (!RunLoop::isMainThread()) {
        bool approved = false;
        RunLoop::runOnMainThreadAndWait([&] { approved = shouldTerminate(); });
        return approved;
    }
    if (m_decision.approved())
        return true;
    switch (m_decision.decide(m_rebootFlag)) {
    case OvaneQuitDecision::Answer::AskRestart:
        showOwnDialog(DialogPanelReason::RestartOnQuit);
        return false;
    case OvaneQuitDecision::Answer::AskAboutActiveItems:
        showOwnDialog(DialogPanelReason::QuitWithActiveItems);
        return false;
    case OvaneQuitDecision::Answer::Quit:
        break;
    }
    // The link is taken out under the lock and unregistered after it: the daemon's answer may
    // take as long as the bus lets it, and every caller of the link waits for that lock.
    std::shared_ptr<ZUNOBinaryCommunication> link;
    {
        std::lock_guard lock(m_host.parts().mutex);
        // The launch makes the link once, so no retired link is replaced (and let go) here.
        if (m_host.parts().link) {
            link = m_host.parts().link;
            m_host.parts().retiredLink = std::move(m_host.parts().link);
        }
    }
    if (link)
        link->unregisterEventListeners();
    vrqCleanup();
    return true;
}

void OvaneQuit::vrqCleanup()
{
    if (!m_host.parts().urlBuilder)
        return;
    sendCleanupRequest(m_host.services().getOvaneResourceURL(),
                       zuno::support::ZUNOHardwareIdentification::getHardwareUUID(), QuitCleanupWaitMs);
}

bool OvaneQuit::answer(int reason)
{
    switch (reason) {
    case DialogPanelReason::FatalQuit:
    case RebootFailedReason:
        hidePanel();
        terminate();
        return true;
    case DialogPanelReason::RestartOnQuit:
        hidePanel();
        restartComputer();
        return true;
    case DialogPanelReason::QuitWithActiveItems:
        if (m_host.parts().dialogPanel->lastClickedButton() == 1) {
            hidePanel();
            return true;
        }
        hidePanel();
        m_host.parts().installerQueue->killAllProcesses();
        terminate();
        return true;
    default:
        return false;
    }
}

void OvaneQuit::restartComputer()
{
    const QString error = zuno::platform::requestComputerRestart();
    m_rebootFlag = true;
    if (error.isEmpty()) {
        terminate();
        return;
    }
    // The items that asked for the restart are not done until it happens: the user is told.
    AppServices::log(QStringLiteral("Unable to restart the computer: %1").arg(error));
    showOwnDialog(RebootFailedReason);
}

void OvaneQuit::showOwnDialog(int reason)
{
    const auto found =
        std::find_if(std::cbegin(OvaneOwnDialogs), std::cend(OvaneOwnDialogs),
                     [reason](const OvaneOwnDialog &dialog) { return dialog.reason == reason; });
    if (found == std::cend(OvaneOwnDialogs))
        return;
    m_host.showDialog(reason, localizedString(QLatin1String(found->heading)),
                      localizedString(QLatin1String(found->message)), QLatin1String(found->buttonTitle),
                      found->cancelTitle ? QString(QLatin1String(found->cancelTitle)) : QString(), false);
}

void OvaneQuit::hidePanel()
{
    if (m_host.parts().dialogPanel)
        m_host.parts().dialogPanel->hide();
}

bool OvaneQuit::filterQuitEvent(QObject *watched, QEvent *event)
{
    if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit || m_terminated)
        return false;
    // Every quit request asks the decision; the application ends through quitNow.
    event->ignore();
    terminate();
    return true;
}

void OvaneQuit::runLaunchWait(QEventLoop &wait)
{
    m_launchWait = &wait;
    wait.exec();
    m_launchWait = nullptr;
    if (m_quitDuringLaunch) {
        m_quitDuringLaunch = false;
        terminate();
    }
}

int OvaneQuit::exec()
{
    if (m_terminated)
        return 0;
    m_running = true;
    const int status = QApplication::exec();
    m_running = false;
    return status;
}

} // namespace ovane
