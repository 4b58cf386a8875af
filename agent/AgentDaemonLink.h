#pragma once
// The agent's side of the daemon link: its event reports, and a watch of the daemon's name on
// the daemon's bus from the agent's start, so that a daemon that comes late or restarts (an
// upgrade) gets the reports from then on. Reports go out in order and are never waited for
// nor retried: the agent's main thread never waits on the daemon, and a report the daemon did
// not take is dropped. The link's own failures go to the client log.
//
// The daemon's requests reach the agent through one observer on the same connection,
// registered once for each daemon owner (ZUNODaemonSubscription registers it again after a
// restart, the old registration having gone with the old daemon).
//
// Threads: made and used on the main thread.

#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNODaemonPresence.h"
#include "daemonlink/ZUNODaemonSubscription.h"
#include "daemonlink/ZUNOLinkLog.h"

#include <QObject>
#include <QVariantMap>
#include <memory>

namespace zuno::agent {

class AgentDaemonLink : public QObject {
    Q_OBJECT
public:
    explicit AgentDaemonLink(QObject *parent = nullptr);
    ~AgentDaemonLink() override;

    // Posts name with userInfo to the daemon (options 3) without waiting.
    void post(const QString &name, const QVariantMap &userInfo);
    // Turns the event loop until every report posted so far was answered (or failed), at most
    // timeoutMs; whether they all were.
    bool waitForReports(int timeoutMs);

    // Registers handler for the requests under name with selector, with the daemon vending now
    // and every later one. The first call makes the observer; a later call registers again
    // only while no daemon has taken the registration yet.
    void subscribe(const QString &name, const QString &selector,
                   daemonlink::ZUNODaemonObserver::LaterHandler handler);
    // Whether a daemon holds the registration.
    bool isSubscribed() const { return m_subscribed; }

signals:
    // The daemon's name has a new owner: a daemon started or restarted.
    void daemonAppeared();
    // Every report posted so far was answered (or failed).
    void reportsAnswered();

private:
    // The agent writes the link's lines to the client log.
    class ClientLogLinkLog : public daemonlink::ZUNOLinkLog {
    public:
        void debug(const QString &message) override;
        void error(const char *function, int line, const QString &message) override;
    };

    void ownerChanged(const QString &oldOwner, const QString &newOwner);

    ClientLogLinkLog m_log;
    daemonlink::ZUNODaemonPresence m_presence;
    int m_pending = 0;
    std::unique_ptr<daemonlink::ZUNODaemonObserver> m_observer;
    std::unique_ptr<daemonlink::ZUNODaemonSubscription> m_subscription;
    bool m_subscribed = false;
};

} // namespace zuno::agent
