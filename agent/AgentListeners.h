#pragma once
// The agent's event listeners, installed from one table: the workspace's application and
// session signals, the desktop's notifications by name, and the system's programs'
// notifications. Installing replaces the set installed before; what goes, goes as a whole.
//
// Threads: the main thread only.

#include "platform/DistributedNotificationCenter.h"

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <variant>

namespace zuno::platform {
class Workspace;
class DesktopNotifications;
} // namespace zuno::platform

namespace zuno::agent {

// One row of the table: the verbose line printed as it is installed (none when null) and the
// event with its handler.
struct AgentListener {
    struct Application {
        void (platform::Workspace::*signal)(const QVariantMap &);
        std::function<void(const QVariantMap &)> handler;
    };
    struct Session {
        void (platform::Workspace::*signal)();
        std::function<void()> handler;
    };
    // One of the desktop's notifications, by name; the handler gets its user info.
    struct Desktop {
        QString name;
        std::function<void(const QVariantMap &)> handler;
    };
    // A notification of the system's programs; the null name hears every one.
    struct Distributed {
        QString name;
        std::function<void(const platform::DistributedNotification &)> handler;
    };
    const char *line;
    std::variant<Application, Session, Desktop, Distributed> event;
};

class AgentListeners {
public:
    // Runs one handler for an event (the agent's guard around each).
    using Runner = std::function<void(const std::function<void()> &)>;

    AgentListeners(platform::Workspace &workspace, platform::DesktopNotifications &desktop,
                   platform::DistributedNotificationCenter &center, Runner run);
    ~AgentListeners();
    AgentListeners(const AgentListeners &) = delete;
    AgentListeners &operator=(const AgentListeners &) = delete;

    void install(const QList<AgentListener> &table);
    void uninstall();
    // Says in one line at the start how launches are followed here, or what the workspace's watch
    // of them cannot see; then, for the whole run, whatever listeners are installed, each loss of
    // program starts in the client log and each count of starts whose user is unknown under
    // -verbose.
    void followLaunchWatch();

    // Whether notification comes from root, or from root or uid: every local program may post
    // on the session bus and every user on the system bus. One ignored gets a verbose line.
    static bool fromRoot(const platform::DistributedNotification &notification);
    static bool fromRootOrUser(const platform::DistributedNotification &notification, uint uid);

private:
    void addDistributed(const AgentListener::Distributed &event);

    platform::Workspace &m_workspace;
    platform::DesktopNotifications &m_desktop;
    platform::DistributedNotificationCenter &m_center;
    Runner m_run;
    // What the current listeners hang on; replaced as a whole.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    QList<platform::DistributedNotificationCenter::Token> m_tokens;
    // What the launch watch's lines hang on, for the whole run.
    QObject m_watchContext;
};

} // namespace zuno::agent
