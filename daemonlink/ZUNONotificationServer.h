#pragma once
// The daemon link's notification centre, server half: what the management daemon vends under
// "com.zunosoftware.zuno.zunonotificationcenter". It keeps an ordered list of observer records
// per notification name (a client's observer, or a local one of the daemon's own) and calls
// them for each post:
// - a client has one record per (its bus name, path, selector, name): registering again
//   changes nothing, and removing the observer removes its records for the name; a client's
//   records go when it leaves the bus. Local observers are kept as they come (duplicates,
//   removal by identity);
// - every observer of the post is called at once, so that none waits for another; one that
//   does not answer the selector is skipped and kept; one whose call fails is removed
//   ("Exception thrown while trying to send a message to a daemon observer for notification
//   %@: %@"), except when the bus was only out of room for the call (LimitsExceeded,
//   NoMemory: the record stays for the next post);
// - the poster's call returns when every observer has answered, or DeliverTimeoutMs after the
//   post for an observer that has not, a local one included: that delivery counts as failed
//   for this post (traced), so the slowest observer holds the poster for that long at most.
//   Its record stays, since work that outlives the bound is legitimate (an agent answers a
//   policy request when the run has ended); a client's call is still counted against its
//   bounds until it is answered or its client leaves the bus, as the bus counts it.
// Nothing here blocks, and different posts never wait for each other. A client's posts are
// handled in the order they arrived, and so are the calls they cause. Who may post and observe
// what is ZUNODaemonAccess's.
//
// Bounds, so that no client spends the daemon's memory or the bus's budget of replies the
// daemon may wait for at once (128 per connection on the system bus): a client's selectors and
// paths are at most MaxSelectorLength and MaxPathLength long; a client connection has at most
// MaxRecordsPerCaller records and a user at most MaxRecordsPerUser (a registration beyond
// them is refused with LimitsExceeded); the daemon waits for at most MaxCallsPerCaller calls
// into one client connection and MaxCallsPerUser into one user's, and a post skips an
// observer beyond that (its record stays).
//
// Threads: the server, its calls and every local observer run on the thread the server lives
// on, which must run an event loop. Make, use and destroy it there. Time-outs read the
// process's Clock.

#include "daemonlink/ZUNODaemonAccess.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLocalObserver.h"

#include "platform/Buses.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace zuno::daemonlink {

class ZUNOCallerUids;
class ZUNOCenterAdaptor;

class ZUNONotificationServer : public QObject {
public:
    // One record of an observer list, as a record is described to the daemon's own code.
    struct ObserverRecord {
        QString selector;
        QString service; // the client's unique bus name; empty for a local observer
        QString path;
        uint uid = 0;
        bool isLocal = false;
    };

    // Why a client's call is refused: the D-Bus error name its caller gets, and a message.
    struct Refusal {
        QString errorName;
        QString message;
    };

    // What the server holds: clients' records, calls waiting for a client's answer, posts not
    // answered yet, and callers whose user it knows or is asking for.
    struct Load {
        qsizetype records = 0;
        qsizetype callsInFlight = 0;
        qsizetype postsInProgress = 0;
        qsizetype callers = 0;
        bool operator==(const Load &) const = default;
    };

    static constexpr qsizetype MaxSelectorLength = 255;
    static constexpr qsizetype MaxPathLength = 255;
    static constexpr int MaxRecordsPerCaller = 16;
    static constexpr int MaxRecordsPerUser = 64;
    static constexpr int MaxCallsPerCaller = 8;
    static constexpr int MaxCallsPerUser = 16;
    // How long a post waits for one observer's delivery. Observers answer at once, or hand their
    // work on and answer when it ends (a policy run, a notify run, an alert the user must close),
    // which no bound of seconds covers: that work's outcome travels in posts of its own, so the
    // post need not wait for it. The figure leaves the poster's own call (CallTimeoutMs, the
    // bus's usual 25 s) 5 s for the daemon's handling and the bus under load, so that a post is
    // answered, not timed out, whichever observer hangs.
    static constexpr qint64 DeliverTimeoutMs = 20 * 1000;
    static_assert(DeliverTimeoutMs + 5000 <= CallTimeoutMs,
                  "a poster must get its answer before its call times out");

    // A server half that will vend under registeredName: no observers, not vending yet.
    explicit ZUNONotificationServer(const QString &registeredName = CenterName, QObject *parent = nullptr);
    // Stops vending.
    ~ZUNONotificationServer() override;

    // The server half made and vended on the daemon's bus.
    static std::unique_ptr<ZUNONotificationServer> notificationServerWithName(const QString &registeredName);
    static std::unique_ptr<ZUNONotificationServer> notificationServer();

    // Exports the centre on connection and takes the registered name; a name it cannot take is
    // logged as "Failed to register name (%@)" and a line break, and the centre stays exported.
    ZUNONotificationServer &prepareVendingMachine(const QDBusConnection &connection = platform::daemonBus());
    // Withdraws the centre and gives up the name: clients' calls fail from now on.
    void stopVending();
    bool ownsName() const { return m_ownsName; }
    QString registeredName() const { return m_registeredName; }

    // Local observers, kept as they come (duplicates, removal by identity).
    void addDaemonObserver(std::shared_ptr<ZUNOLocalObserver> observer, const QString &selector,
                           const QString &name);
    void removeDaemonObserver(const ZUNOLocalObserver *observer, const QString &name);

    // The daemon's own post: calls the observers of name; done (optional) when all answered.
    void postNotificationName(const QString &name, const QVariantMap &userInfo,
                              std::function<void()> done = {});

    QList<ObserverRecord> observers(const QString &name) const;
    Load load() const;

    // Called by the exported centre.
    void addRemoteObserver(const QDBusMessage &call, const QString &path, const QString &selector,
                           const QString &name);
    void removeRemoteObserver(const QDBusMessage &call, const QString &path, const QString &name);
    void postFromClient(const QDBusMessage &call, const QString &name, const QVariantMap &userInfo);

protected:
    // Nothing when a client's post may go ahead (its userInfo may be changed), else why it is
    // refused. By default ZUNODaemonAccess::admitPost, refused with AccessDenied.
    virtual std::optional<Refusal> admitPost(ZUNOPost &post);
    // The same for a client's registration; by default ZUNODaemonAccess::admitObserver.
    virtual std::optional<Refusal> admitObserver(uint uid, const QString &name);
    // Whether the record registered by a client running as uid gets post; by default
    // ZUNODaemonAccess::deliversTo with userNames (which asks each user's name once per post).
    virtual bool deliversTo(uint uid, const ZUNOPost &post, const ZUNODaemonAccess::UserNames &userNames);

private:
    struct Record {
        quint64 serial;
        QString selector;
        QString service;
        QString path;
        uint uid = 0;
        std::shared_ptr<ZUNOLocalObserver> local;
    };
    // What one client connection, or one user, holds.
    struct Usage {
        int records = 0;
        int calls = 0;
        // A skipped delivery was logged since the calls last dropped below the bound.
        bool skipLogged = false;
    };
    struct Walk;
    enum class Outcome { Answered, DoesNotAnswer, Busy, Failed };

    void append(Record record, const QString &name);
    bool hasRecord(const QString &caller, const QString &path, const QString &selector,
                   const QString &name) const;
    std::optional<Refusal> boundRecord(const QString &caller, uint uid, const QString &path,
                                       const QString &selector) const;
    template <typename Predicate> void removeRecords(const QString &name, Predicate predicate);
    void callerLeft(const QString &caller);
    void count(const Record &record, int records, int calls);
    bool mayCall(const Record &record, const QString &name);
    void notifyObservers(const std::shared_ptr<Walk> &walk);
    void callRecord(const std::shared_ptr<Walk> &walk, const Record &record);
    std::shared_ptr<bool> boundDelivery(const std::shared_ptr<Walk> &walk, QObject *context,
                                        bool dropContext);
    void deliverRemotely(const std::shared_ptr<Walk> &walk, const Record &record);
    void called(const std::shared_ptr<Walk> &walk, quint64 serial, Outcome outcome, const QString &failure);
    void answered(const std::shared_ptr<Walk> &walk);
    void reply(const QDBusMessage &call);
    void refuse(const QDBusMessage &call, const Refusal &refusal);

    QString m_registeredName;
    QDBusConnection m_connection;
    ZUNOCenterAdaptor *m_adaptor = nullptr;
    ZUNOCallerUids *m_callers = nullptr;
    bool m_ownsName = false;
    QHash<QString, QList<Record>> m_daemonObservers;
    quint64 m_nextSerial = 1;
    QHash<QString, Usage> m_callerUsage;
    QHash<uint, Usage> m_userUsage;
    qsizetype m_postsInProgress = 0;
};

} // namespace zuno::daemonlink
