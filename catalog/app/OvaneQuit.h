#pragma once
// The catalog application's quit, from the request to the end. Every request (the Quit item,
// a QEvent::Quit sent to the application, the terminate signal through main's watcher, the
// session manager's commitDataRequest, the relauncher and the daemon link's upgrade restart)
// comes to terminate(), which asks the decision (OvaneQuitDecision). Its questions are the
// controller's own dialogs (a table of texts by reason) and come back as answers; an approved
// quit stops the daemon link's listening, sends the clean-up request and ends the application.
// A request during the launch's wait for the catalog page ends the wait first and is asked
// once the wait is over.
//
// Threads: the main thread; the decision is asked there from any thread.

#include "catalog/app/OvaneQuitDecision.h"

#include <functional>

class QEvent;
class QEventLoop;
class QObject;

namespace ovane {

class OvaneAppHost;

class OvaneQuit {
public:
    // The dialog that asks the user to restart the computer by hand after the login manager
    // refused; its "OK" quits.
    static constexpr int RebootFailedReason = 9;

    // The controller's parts (its dialog panel, queue, daemon link and URLs) are read when
    // they are needed, so it may be made before its launch.
    explicit OvaneQuit(OvaneAppHost &controller);

    // Asks the decision and ends the application when it answers quit now.
    void terminate();
    // The session manager's request: false when the decision cancels and interaction is
    // allowed (the session's end is cancelled then).
    bool commitData(bool interactionAllowed);
    // The decision: shows its question and answers false, or retires the daemon link, sends
    // the clean-up request and answers true; true ever after.
    bool shouldTerminate();
    // The answer of one of the quit's dialogs (the fatal one, the restart, the unfinished
    // items, the failed restart); false for any other reason.
    bool answer(int reason);
    // A quit event sent to the application becomes a request; whether the event was taken.
    bool filterQuitEvent(QObject *watched, QEvent *event);

    // The launch's wait: runs wait, whose end the caller connected; a quit asked meanwhile
    // ends it and is asked again afterwards.
    void runLaunchWait(QEventLoop &wait);
    // Runs the event loop unless a quit was already decided; the application's exit status.
    int exec();

    bool hasTerminated() const { return m_terminated; }
    bool rebootFlag() const { return m_rebootFlag; }
    // What ending the application does; by default the event loop ends.
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }

private:
    void quitNow();
    void vrqCleanup();
    void restartComputer();
    void hidePanel();
    void showOwnDialog(int reason);

    OvaneAppHost &m_host;
    // Reads the restart request and the queue's unfinished items when asked.
    OvaneQuitDecision m_decision;
    bool m_rebootFlag = false;
    bool m_terminated = false;
    bool m_running = false;
    bool m_quitDuringLaunch = false;
    QEventLoop *m_launchWait = nullptr;
    std::function<void()> m_quitHandler;
};

} // namespace ovane
