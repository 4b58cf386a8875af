#pragma once
// The login manager (systemd-logind) faked on a private bus by python3-dbusmock's logind
// template: seats and sessions are added by the test, properties changed at will, the
// manager's signals emitted on demand.

#include "testing/PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QVariant>

namespace zuno::testing {

class FakeLogin1 {
public:
    // Starts the mock on the bus at busAddress; isRunning() tells whether it joined.
    explicit FakeLogin1(const QString &busAddress);
    ~FakeLogin1();
    FakeLogin1(const FakeLogin1 &) = delete;
    FakeLogin1 &operator=(const FakeLogin1 &) = delete;

    bool isRunning() const { return m_running; }

    // Calls a method of the mock on /org/freedesktop/login1 (AddSeat, AddSession, ...);
    // false, with the reason in *why, when the call fails.
    bool callMock(const QString &method, const QVariantList &arguments, QString *why = nullptr);
    // Changes properties of a session made by addSession.
    bool setSessionProperties(const QString &sessionId, const QVariantMap &properties);

    bool addSeat(const QString &seat);
    // A session of uid (user name) on seat ("" for none); its path.
    QString addSession(const QString &id, const QString &seat, uint uid, const QString &userName,
                       bool active);
    bool setActive(const QString &sessionId, bool active);
    bool setLockedHint(const QString &sessionId, bool locked);
    // SessionRemoved(id, path), then the session's object goes.
    bool removeSession(const QString &sessionId);
    // SessionNew(id, path) of a session made by addSession.
    bool sessionNew(const QString &sessionId);
    bool prepareForSleep(bool start);
    bool prepareForShutdown(bool start);
    // The inhibitors held now, as ListInhibitors gives them: "what:who:mode" each.
    QStringList inhibitors();

    struct Call {
        QString method;
        QVariantList arguments;
    };
    // The calls of the Manager object's methods (Reboot, ...) recorded so far, in order.
    QList<Call> managerCalls();

private:
    bool call(const QString &path, const QString &method, const QVariantList &arguments, QString *why);
    bool emitManagerSignal(const QString &name, const QString &signature, const QVariantList &arguments);

    QProcess m_mock;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    bool m_running = false;
};

// A GoogleTest fixture with a private bus that carries the fake login manager.
class FakeLogin1Test : public PrivateBusTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls a method of the mock on /org/freedesktop/login1 (AddSeat, AddSession, ...);
    // fails the test when the call fails.
    void callMock(const QString &method, const QVariantList &arguments);
    // Changes properties of a session made by AddSession.
    void setSessionProperties(const QString &sessionId, const QVariantMap &properties);
    // Our own user's session on seat0, active, of the given type, with display ":88".
    void addConsoleSession(const QString &id, const QString &type, const QString &sessionClass = "user");

    std::unique_ptr<FakeLogin1> login1;
};

} // namespace zuno::testing
