#pragma once
// The management daemon's stand-in, for tests and the demonstration: our own server half of the
// notification centre (ZUNONotificationServer) on a thread of its own with a connection of its
// own, so that a test may block on its main thread, and a brain of local observers that answers
// as the real daemon does:
// - the catalog's requests: "TriggerPolicy", "Kill", "EnableUserLevelMdm", "Kesmar" and
//   "TriggerNotify" are passed on to the agents ("com.zunosoftware.zuno.zunoAgentRequestEvent")
//   with VrqUrl and AllowInvalidCertificate added; "ApplyPatch" and "ProcessProfile" get
//   canned answers; "Upgrade" gets "Finished" with DidUpgrade; "UserLoggedIn" is only recorded;
// - the agents' answers are relayed unchanged to the catalog
//   ("com.zunosoftware.zuno.zunoDaemonResponseEvent"), in the order they arrive;
// - event reports are recorded.
// Each request's handling can be scripted by its EntityType and RequestType (and EntityId).
// Every post is recorded. The sender checks of the real daemon apply unless open access is set.
//
// Threads: every method may be called from any thread but the daemon's own (the post listener
// and responses run there).

#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationServer.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace zuno::testing {

// One answer of the daemon's own: its ResponseType, further keys and the pause before it.
struct FakeResponse {
    QString responseType;
    QVariantMap keys;
    int delayMs = 0;
};

// One post the daemon received (or made itself: own).
struct RecordedPost {
    qint64 timeMs = 0; // the process's clock
    QString name;
    QVariantMap userInfo; // as admitted, user names stamped
    QString sender;       // the poster's unique bus name; empty for the daemon's own
    uint uid = 0;
    QString daemon;  // the daemon's unique bus name when it received the post
    QString refusal; // the error name the post was refused with; empty when admitted
    bool own = false;
};

class FakeManagementDaemon {
public:
    enum class Presence { Vending, Absent };

    // Connects to the bus at busAddress (by default ZUNO_DAEMON_BUS_ADDRESS) and, unless
    // absent, vends the centre.
    explicit FakeManagementDaemon(Presence presence = Presence::Vending, const QString &busAddress = {});
    // The same on the system bus (DBUS_SYSTEM_BUS_ADDRESS, else the bus library's default), as
    // the real daemon runs: there only root may own the centre's name, where the daemon link's
    // bus policy is installed.
    struct OnSystemBus {};
    FakeManagementDaemon(Presence presence, OnSystemBus);
    ~FakeManagementDaemon();
    FakeManagementDaemon(const FakeManagementDaemon &) = delete;
    FakeManagementDaemon &operator=(const FakeManagementDaemon &) = delete;

    // Presence. vend() starts vending on the current connection (no-op while vending);
    // vanish() withdraws the centre and gives up the name (registrations are lost, cached
    // proxies fail with UnknownObject, fresh ones are null); restart() replaces the connection
    // (a new unique name: cached proxies fail with ServiceUnknown) and vends again; refuseName()
    // lets another connection hold the name first, so that vending logs "Failed to register
    // name (%@)".
    void vend();
    void vanish();
    void restart();
    void refuseName();
    // The daemon's unique bus name now.
    QString uniqueName() const;
    // Whether the centre is vended under its name now.
    bool isVending() const;
    // Why the centre is not vended, in the bus's words: the connection's failure, the name's
    // refusal, or the name's owner; empty while it is vended.
    QString whyNotVending() const;

    // What the daemon adds to the requests it passes on, and the Upgrade answer.
    void setVrqUrl(const QString &url);
    void setAllowInvalidCertificate(bool allow);
    void setDidUpgrade(qint64 didUpgrade);
    // Admits every caller to everything (tests of the centre itself).
    void setOpenAccess(bool open);
    // Called on the daemon's thread with every post as it is recorded.
    void setPostListener(std::function<void(const RecordedPost &)> listener);

    // Scripts, by key. A script with an EntityId wins over one without.
    static QString key(const QString &entityType, const QString &requestType);
    static QString key(const QString &entityType, const QString &requestType, qint64 entityId);
    // The daemon answers these itself, in order, instead of its default.
    void script(const QString &key, const QList<FakeResponse> &responses);
    // No answer, nothing passed on.
    void silent(const QString &key);
    // The first count requests are silent, later ones handled as usual.
    void silentFirst(const QString &key, int count);
    // Handled as usual, but the daemon never ends its part of the post: the poster's call
    // returns only when the centre stops waiting (ZUNONotificationServer::DeliverTimeoutMs).
    void timeoutAfterDelivery(const QString &key);
    // The next count posts of clients are refused with errorName before anything is delivered.
    void failPost(int count, const QString &errorName = daemonlink::ExceptionError);

    // The daemon's own posts; each future is ready when every observer has answered, or the
    // centre has stopped waiting for those that have not (DeliverTimeoutMs).
    std::shared_future<void> postToAgents(const QVariantMap &request);
    std::shared_future<void> respond(const QVariantMap &response);
    std::shared_future<void> post(const QString &name, const QVariantMap &userInfo);

    // What was posted (under name, or every post for an empty name), oldest first.
    QList<RecordedPost> posts(const QString &name = {}) const;
    // Waits (turning the calling thread's event loop) for a post that predicate accepts.
    bool waitForPost(const std::function<bool(const RecordedPost &)> &predicate,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    QList<daemonlink::ZUNONotificationServer::ObserverRecord> observers(const QString &name) const;
    // What the centre holds now (nothing while it is not vended).
    daemonlink::ZUNONotificationServer::Load load() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::testing
