#include "agent/AgentMessageWindows.h"

#include "agent/ZBLogging.h"
#include "platform/CurrentProcess.h"
#include "platform/GraphicalSession.h"
#include "platform/ToolMap.h"

namespace zuno::agent {

namespace {

const QString MessageHelperBundle = QStringLiteral("/Library/Application Support/ZUNO/bin/zunoHelper.app");

} // namespace

std::function<void()> AgentMessageWindows::windowFor(const QString &message, const QString &userName)
{
    QStringList command{MessageHelperBundle + QStringLiteral("/Contents/MacOS/zunoHelper"),
                        QStringLiteral("-windowType"),
                        QStringLiteral("utility"),
                        QStringLiteral("-icon"),
                        MessageHelperBundle + QStringLiteral("/Contents/Resources/Message.png"),
                        QStringLiteral("-description"),
                        message,
                        QStringLiteral("-button1"),
                        QStringLiteral("OK"),
                        QStringLiteral("-defaultButton"),
                        QStringLiteral("1")};
    // A root agent shows the window as the session's user, never as root on the user's display.
    const QString sessionUser =
        platform::effectiveUserId() == 0 && userName != QLatin1String("root") ? userName : QString();
    if (!sessionUser.isEmpty()) {
        // su starts the user's login shell with a cleared environment, where neither the tool
        // map nor the display is known: the program's own path goes in, and the display of the
        // console's session when it is this user's.
        command[0] = platform::toolPath(command[0]);
        const auto session = platform::activeConsoleSession();
        if (session && session->userName == sessionUser)
            command = QStringList{QStringLiteral("/usr/bin/env")} + session->environment + command;
        // The shell gives way to the program, so that the signal su passes on at the agent's end
        // reaches the window (a shell that waits for it would leave it open).
        command.prepend(QStringLiteral("exec"));
    }
    return [this, command, sessionUser] { show(command, sessionUser); };
}

void AgentMessageWindows::show(const QStringList &command, const QString &sessionUser)
{
    ZBLocalTask task;
    // The window waits for its user, who may never come: the agent's end closes it, through
    // this thread, which serves its events while it waits for the window. The inbox goes
    // before the task, and a close still queued with it.
    platform::QueuedCallInbox window;
    {
        std::lock_guard lock(m_lock);
        if (m_closing)
            return;
        m_windows.insert(&task, window.address());
    }
    ZUNOError error;
    if (sessionUser.isEmpty())
        task.execute(command, &error);
    else
        task.executeAsUser(command, sessionUser, &error);
    {
        std::lock_guard lock(m_lock);
        m_windows.remove(&task);
    }
    if (!error.isNull())
        ZBLogging::logError(error, QStringLiteral("Error while displaying a message"));
}

void AgentMessageWindows::closeAll()
{
    QHash<ZBLocalTask *, platform::QueuedCallInbox::Address> open;
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
        open = m_windows;
    }
    for (auto it = open.cbegin(); it != open.cend(); ++it) {
        ZBLocalTask *task = it.key();
        // Delivered only while the run waits for its child, so never before the start; dropped
        // when the run has ended meanwhile.
        it.value().queueCall([task] { task->terminate(); });
    }
}

} // namespace zuno::agent
