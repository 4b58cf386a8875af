#pragma once
// The desktop's screen saver faked on a private session bus by python3-dbusmock: the GNOME
// service (its template) and a plain org.freedesktop.ScreenSaver, each signalling
// ActiveChanged when the test says so.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace zuno::testing {

class FakeScreenSaver {
public:
    enum Service { Freedesktop = 1, Gnome = 2, Both = 3 };
    // Starts both mocks on the bus at busAddress; isRunning() tells whether they joined.
    explicit FakeScreenSaver(const QString &busAddress);
    ~FakeScreenSaver();
    FakeScreenSaver(const FakeScreenSaver &) = delete;
    FakeScreenSaver &operator=(const FakeScreenSaver &) = delete;

    bool isRunning() const { return m_running; }
    // Emits ActiveChanged(active) from the services named; false when a mock refused.
    bool setActive(bool active, Service services = Both);

private:
    QProcess m_freedesktop;
    QProcess m_gnome;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    bool m_running = false;
};

} // namespace zuno::testing
