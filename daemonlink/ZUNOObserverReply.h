#pragma once
// The daemon's call into an observer, answered later: the daemon's walk over the observers
// of that post goes on only when the reply has been sent. Copies share one reply, which is
// sent once; the first finish() or fail() counts.
//
// Threads: send it from the observer's thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <memory>

namespace zuno::daemonlink {

class ZUNOObserverReply {
public:
    ZUNOObserverReply(const QDBusConnection &connection, const QDBusMessage &call);

    // The handler has done its work.
    void finish() const;
    // The handler failed: the daemon drops this observer's record.
    void fail(const QString &reason) const;
    bool isSent() const { return *m_sent; }

private:
    void send(const QDBusMessage &reply) const;

    QDBusConnection m_connection;
    QDBusMessage m_call;
    std::shared_ptr<bool> m_sent;
};

} // namespace zuno::daemonlink
