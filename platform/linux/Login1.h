#pragma once
// The login manager (systemd-logind) on the system bus, as the platform's Linux files ask
// it: seat0 (the machine's console) and the properties of its sessions.

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::platform::login1 {

struct SessionRef {
    QString id;
    QDBusObjectPath path;
};

// How long a question to the login manager may take.
inline constexpr int kLogin1TimeoutMs = 5000;

// Calls a method of the login manager's Manager object on the system bus and waits for its
// answer (an error message when there is none within timeoutMs).
QDBusMessage callManager(const QString &method, const QVariantList &arguments,
                         int timeoutMs = kLogin1TimeoutMs);

// Whether the login manager is on the system bus at all.
bool isAvailable();

// seat0's active session; nothing when the seat has none or the login manager does not answer.
std::optional<SessionRef> activeSessionOfSeat0();

// One property of a session ("Type", "Class", "Display", ...); invalid when there is no answer.
QVariant sessionProperty(const QDBusObjectPath &session, const QString &name);

// The user id of a session's user.
std::optional<uint> sessionUid(const QDBusObjectPath &session);

// A session as ListSessions names it, with the properties that choose a program's own.
struct SessionInfo {
    QString id;
    uint uid = 0;
    QString userName;
    QString seat;
    QDBusObjectPath path;
    QString type; // "x11", "wayland", "tty", ...
    bool active = false;
};

// Every session of the machine; nothing when the login manager does not answer. Type and
// Active are asked only of the sessions of uid.
std::optional<QList<SessionInfo>> listSessions(uint uid);

// The session a program of uid belongs to: the one xdgSessionId names when it is uid's;
// else, of uid's sessions, one on seat0, then one with a display (x11, wayland), then an
// active one, the earlier listed winning a tie.
std::optional<SessionInfo> chooseOwnSession(const QList<SessionInfo> &sessions, uint uid,
                                            const QString &xdgSessionId);

// Follows the login manager for one program: the machine's sleep and power-off, and the
// changes of the program's own session (chosen as above, and again when a session appears
// while none is held). Holds a "delay" inhibitor for sleep and shutdown, so that the program
// can report before the machine goes; released by releaseSleepDelay(), taken again on wake.
// A login manager that appears later is followed from then on.
//
// Threads: made and used on a thread with an event loop (the main thread); the handlers run
// from it.
class SessionWatcherPrivate;

class SessionWatcher {
public:
    struct Handlers {
        std::function<void(bool start)> prepareForSleep;
        std::function<void(bool start)> prepareForShutdown;
        std::function<void(bool active)> activeChanged;
        std::function<void(bool locked)> lockedHintChanged;
        std::function<void()> ownSessionRemoved;
    };
    SessionWatcher(Handlers handlers, uint uid, const QString &xdgSessionId);
    ~SessionWatcher();
    SessionWatcher(const SessionWatcher &) = delete;
    SessionWatcher &operator=(const SessionWatcher &) = delete;

    // The session followed now; nothing when none of uid's is known.
    std::optional<SessionInfo> ownSession() const;
    // Whether the inhibitor is held now.
    bool holdsSleepDelay() const;
    void releaseSleepDelay();

private:
    std::unique_ptr<SessionWatcherPrivate> d;
};

} // namespace zuno::platform::login1
