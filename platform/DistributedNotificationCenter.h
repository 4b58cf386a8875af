#pragma once
// Notifications between the system's programs: a name, an optional object string and a
// userInfo dictionary, posted by one program and heard by every program that observes the
// name. A post goes to the current login session or to all sessions of the machine; an
// observer hears both.
//
// On Linux a notification is the D-Bus signal Posted(s name, s object, a{sv} userInfo) of the
// interface "com.zunosoftware.DistributedNotification" at the path
// "/com/zunosoftware/DistributedNotification", broadcast on the session bus (current session)
// or on the system bus (all sessions); an empty object on the wire is "no object". Programs
// and test doubles outside this library take part by speaking that signal.
//
// Trust: anyone on a bus may post. On the session bus that is any program of the user; on the
// system bus it is any user of the machine. An observer of a name that can change what a
// program does for security (stopping, removing or elevating something) checks senderUid.
// The uid is asked of the bus when the signal arrives; a poster that has already left the bus
// by then cannot be told, and its notification arrives without one: treat that as unknown.
//
// Threads: post from any thread; it returns once the bus holds the notification, so a program
// may end right after posting. An observer's handler runs on the thread that added it, from
// that thread's event loop (the main thread for most programs); add and remove an observer on
// the same thread.

#include "platform/ZUNOError.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

class QObject;

namespace zuno::platform {

inline const QString DistributedNotificationErrorDomain =
    QStringLiteral("com.zunosoftware.DistributedNotification");

struct DistributedNotification {
    QString name;
    QString object; // null when the poster gave none
    QVariantMap userInfo;
    // The user id of the posting process, when the bus could tell (see Trust above).
    std::optional<uint> senderUid;
};

class DistributedNotificationCenter {
public:
    // Post options, as the system's callers spell them (3 = both).
    enum Option : uint {
        // Signals are never held back on D-Bus: accepted and ignored.
        DeliverImmediately = 1,
        // To every session of the machine rather than the poster's own.
        PostToAllSessions = 2,
    };
    using Handler = std::function<void(const DistributedNotification &)>;
    using Token = quint64;

    static DistributedNotificationCenter &defaultCenter();

    // Posts name with object (null for none) and userInfo, whose values must be strings,
    // numbers, booleans, or lists and dictionaries of them. Fails, posting nothing, when the
    // bus cannot be reached or userInfo holds another kind of value.
    bool postNotificationName(const QString &name, const QString &object, const QVariantMap &userInfo,
                              uint options, ZUNOError *error = nullptr);

    // Calls handler for every notification named name ("" for every name) posted to this
    // session or to all sessions, this program's own posts included. With a context, which
    // must belong to the calling thread, the observer goes away with it. Answers 0, with the
    // reason in error, when neither bus can be reached.
    Token addObserver(const QString &name, Handler handler, QObject *context = nullptr,
                      ZUNOError *error = nullptr);
    // Stops the observer: its handler is not called again, not even for a notification that
    // has already arrived. Its own handler may call this.
    void removeObserver(Token token);

private:
    std::mutex m_mutex;
    std::map<Token, QPointer<QObject>> m_observers;
    Token m_nextToken = 1;
};

} // namespace zuno::platform
