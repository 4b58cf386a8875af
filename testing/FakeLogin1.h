#pragma once
// The login manager (systemd-logind) faked on a private bus by python3-dbusmock's logind
// template: seats and sessions are added by the test, properties changed at will.

#include "testing/PrivateBus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QVariant>

namespace zuno::testing {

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

private:
    void call(const QString &path, const QString &method, const QVariantList &arguments);

    QProcess m_mock;
    QDBusConnection m_bus{QString()};
};

} // namespace zuno::testing
