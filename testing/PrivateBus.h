#pragma once
// A private D-Bus for one test: its own dbus-daemon on a socket in a temporary folder.
// While it lives the session bus, the system bus and the daemon bus all point at it, or only
// those it was made to stand in for: two private buses keep the session apart from the system.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>

namespace zuno::testing {

class PrivateBus {
public:
    // A bus with the system bus's rules (a name is owned and a method called only where a
    // policy allows it), reachable by every user of the machine, that also reads
    // policyFiles (system bus policy files such as the daemon link's).
    explicit PrivateBus(const QStringList &policyFiles);
    // The buses of the system that a private bus can stand in for.
    enum Role : unsigned {
        SessionBus = 1,
        SystemBus = 2,
        DaemonBus = 4,
        AllBuses = SessionBus | SystemBus | DaemonBus,
    };

    // A bus on which everything is allowed, for the test's own user.
    PrivateBus() : PrivateBus(AllBuses) {}
    explicit PrivateBus(unsigned roles);
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return m_pid > 0 && !m_address.isEmpty(); }
    QString address() const { return m_address; }

private:
    void start(const QByteArray &config);

    QTemporaryDir m_dir;
    QString m_address;
    pid_t m_pid = -1;
    unsigned m_roles = AllBuses;
    std::map<std::string, std::string> m_saved;
};

// A GoogleTest fixture with a private bus; fails the test when the bus did not start.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start"; }
    PrivateBus bus;
};

// A GoogleTest fixture with two private buses: one stands in for the system bus (and the
// daemon's), the other for the session bus, so a test can tell where a message went.
class SessionAndSystemBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(systemBus.isRunning() && sessionBus.isRunning()) << "dbus-daemon did not start";
    }
    PrivateBus systemBus{PrivateBus::SystemBus | PrivateBus::DaemonBus};
    PrivateBus sessionBus{PrivateBus::SessionBus};
};

} // namespace zuno::testing
