#pragma once
// The daemon link's notification centre, server half: what the management daemon vends under
// "com.zunosoftware.zuno.zunonotificationcenter". It keeps an ordered list of observer records
// per notification name (a client's observer, or a local one of the daemon's own) and calls
// them in turn for each post:
// - records are appended without looking for an equal one: an observer registered twice is
//   called twice, and removing it removes every record of it;
// - the walk goes by index while the index is below the list's current length; an observer
//   that does not answer the selector is skipped and kept; one whose call fails is removed
//   ("Exception thrown while trying to send a message to a daemon observer for notification
//   %@: %@") and the walk goes on with the record now at that place;
// - the poster's call returns only when the last observer has answered.
// Nothing here blocks: every call to an observer is asynchronous, one post's observers are
// called one after another, and different posts never wait for each other. A client's posts
// are handled in the order they arrived, and so are the calls they cause. Who may post and
// observe what is ZUNODaemonAccess's.
//
// Threads: the server, its calls and every local observer run on the thread the server lives
// on, which must run an event loop. Make, use and destroy it there.

#include "daemonlink/ZUNODaemonMessages.h"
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

    // Local observers, kept like the clients' (duplicates, removal by identity).
    void addDaemonObserver(std::shared_ptr<ZUNOLocalObserver> observer, const QString &selector,
                           const QString &name);
    void removeDaemonObserver(const ZUNOLocalObserver *observer, const QString &name);

    // The daemon's own post: calls the observers of name; done (optional) when all answered.
    void postNotificationName(const QString &name, const QVariantMap &userInfo,
                              std::function<void()> done = {});

    QList<ObserverRecord> observers(const QString &name) const;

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
    // ZUNODaemonAccess::deliversTo.
    virtual bool deliversTo(uint uid, const ZUNOPost &post);

private:
    struct Record {
        quint64 serial;
        QString selector;
        QString service;
        QString path;
        uint uid = 0;
        std::shared_ptr<ZUNOLocalObserver> local;
    };
    struct Walk;
    enum class Outcome { Answered, DoesNotAnswer, Failed };

    void append(Record record, const QString &name);
    void notifyObservers(const std::shared_ptr<Walk> &walk);
    void callRecord(const std::shared_ptr<Walk> &walk, const Record &record);
    void deliverRemotely(const std::shared_ptr<Walk> &walk, const Record &record);
    void called(const std::shared_ptr<Walk> &walk, quint64 serial, Outcome outcome, const QString &failure);
    void reply(const QDBusMessage &call);
    void refuse(const QDBusMessage &call, const Refusal &refusal);

    QString m_registeredName;
    QDBusConnection m_connection;
    ZUNOCenterAdaptor *m_adaptor = nullptr;
    ZUNOCallerUids *m_callers = nullptr;
    bool m_ownsName = false;
    QHash<QString, QList<Record>> m_daemonObservers;
    quint64 m_nextSerial = 1;
};

} // namespace zuno::daemonlink
