#pragma once
// A client of the daemon link for tests, on a connection of its own: an observer whose
// handlers the test sets, the daemon's centre fetched for that connection, and posts that do
// not block, so that the thread that made the client keeps serving its observer.
//
// Threads: make, use and destroy it on one thread with an event loop (the test's).

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNODaemonSubscription.h"
#include "daemonlink/ZUNONotificationCenter.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::testing {

class LinkTestClient {
public:
    // The outcome of a post: none while the daemon has not answered.
    struct Post {
        std::optional<ZUNOError> error;
        bool isAnswered() const { return error.has_value(); }
        bool succeeded() const { return error && error->isNull(); }
    };

    explicit LinkTestClient(const QString &busAddress = {});
    ~LinkTestClient();
    LinkTestClient(const LinkTestClient &) = delete;
    LinkTestClient &operator=(const LinkTestClient &) = delete;

    QDBusConnection connection() const;
    QString uniqueName() const { return connection().baseService(); }
    daemonlink::ZUNODaemonObserver &observer() { return *m_observer; }
    // The daemon's centre as fetched for this connection on first use (or after refetch()).
    daemonlink::ZUNONotificationCenter::Proxy center();
    void refetch() { m_center.reset(); }

    // Registers the observer for name with selector, with the daemon now (false when it
    // refused) and with every daemon that takes the centre's name later.
    bool observe(const QString &name, const QString &selector = daemonlink::RequestFromZunoDaemonSelector,
                 ZUNOError *error = nullptr);
    bool forget(const QString &name);
    // Called each time the client has registered with a new daemon (and posts go to it).
    void whenRegisteredAgain(std::function<void()> then) { m_registeredAgain = std::move(then); }
    // Posts without waiting.
    std::shared_ptr<Post> post(const QString &name, const QVariantMap &userInfo);

private:
    QString m_connectionName;
    QObject m_context;
    std::unique_ptr<daemonlink::ZUNODaemonObserver> m_observer;
    std::unique_ptr<daemonlink::ZUNODaemonSubscription> m_subscription;
    daemonlink::ZUNONotificationCenter::Proxy m_center;
    std::function<void()> m_registeredAgain;
};

} // namespace zuno::testing
