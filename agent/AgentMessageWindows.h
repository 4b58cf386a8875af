#pragma once
// The agent's message windows: zunoHelper's window with a message and an OK button, run on a
// worker of the agent's. A root agent shows it as its user, in the console session's display
// when that is the user's. The agent's end closes the windows still open, so that it never
// waits for the user's click.
//
// Threads: windowFor and closeAll from the main thread; the work windowFor gives runs on a
// worker, which serves the window's events while it waits for it.

#include "agent/ZBLocalTask.h"
#include "platform/QueuedCallInbox.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <mutex>

namespace zuno::agent {

class AgentMessageWindows {
public:
    // The run of message's window for the agent of userName, for a worker thread.
    std::function<void()> windowFor(const QString &message, const QString &userName);
    // Ends the windows running and keeps new ones from starting.
    void closeAll();

private:
    void show(const QStringList &command, const QString &sessionUser);

    // The windows' runs, each with the inbox of its worker's thread.
    std::mutex m_lock;
    QHash<ZBLocalTask *, platform::QueuedCallInbox::Address> m_windows;
    bool m_closing = false;
};

} // namespace zuno::agent
