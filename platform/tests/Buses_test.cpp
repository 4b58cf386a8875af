#include "platform/Buses.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using zuno::platform::busFailure;
using zuno::platform::locateSessionBus;
using zuno::platform::sessionBus;
using zuno::platform::sessionBusEnvironmentFor;

namespace {

// Sets the session bus variable (unset for a null value) for one test and puts it back.
class SessionBusVariable {
public:
    explicit SessionBusVariable(const QByteArray &value)
        : m_saved(qgetenv(kName)), m_wasSet(qEnvironmentVariableIsSet(kName))
    {
        value.isNull() ? qunsetenv(kName) : qputenv(kName, value);
    }
    ~SessionBusVariable() { m_wasSet ? qputenv(kName, m_saved) : qunsetenv(kName); }

private:
    static constexpr const char *kName = "DBUS_SESSION_BUS_ADDRESS";
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

TEST(Buses, SessionEnvironmentForAnotherUser)
{
    {
        const SessionBusVariable given("unix:path=/tmp/given/bus");
        EXPECT_EQ(sessionBusEnvironmentFor("root"),
                  QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/given/bus"});
    }
    const SessionBusVariable none{QByteArray()};
    EXPECT_EQ(sessionBusEnvironmentFor("root"),
              QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus"});
    EXPECT_EQ(sessionBusEnvironmentFor("no-such-user-of-zuno"), QStringList());
}

TEST(Buses, TheSessionBusIsTheVariableElseASocketInTheRuntimeFolderAndNeverStarted)
{
    zuno::testing::ScopedTempRoot folder;
    const SessionBusVariable none{QByteArray()};
    zuno::testing::ScopedEnvironment environment;

    environment.unset("XDG_RUNTIME_DIR");
    EXPECT_FALSE(locateSessionBus());
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
    EXPECT_FALSE(locateSessionBus()) << "no bus in the runtime folder";
    folder.writeFile("bus", "not a socket");
    EXPECT_FALSE(locateSessionBus());
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));

    // A folder name that an address must escape.
    const QString runtime = folder.makePath("run time");
    QDir().mkpath(runtime);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(runtime + "/bus");
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_TRUE(locateSessionBus());
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
              "unix:path=" + QFile::encodeName(runtime).replace(" ", "%20") + "/bus");
    ::close(socket);

    // A given address wins, and stays as it is.
    const SessionBusVariable given("unix:path=/tmp/given/bus");
    EXPECT_TRUE(locateSessionBus());
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/given/bus");
}

// A socket that takes connections and never answers holds a first contact only for the bound,
// and every later call fails at once with the same reason.
TEST(Buses, ASessionBusThatNeverAnswersFailsWithinTheBound)
{
    zuno::testing::ScopedTempRoot folder;
    QLocalServer silent; // listens; what it takes is never read nor answered
    ASSERT_TRUE(silent.listen(folder.makePath("silent")));
    const SessionBusVariable address("unix:path=" + QFile::encodeName(silent.fullServerName()));
    for (const char *call : {"first", "second"}) {
        QElapsedTimer timer;
        timer.start();
        const QDBusConnection bus = sessionBus();
        const qint64 elapsed = timer.elapsed();
        EXPECT_FALSE(bus.isConnected()) << call;
        EXPECT_LT(elapsed, zuno::platform::kBusFirstContactMs + 2000) << call;
        if (std::strcmp(call, "second") == 0) {
            EXPECT_LT(elapsed, 500) << "the failure is kept";
        }
        EXPECT_TRUE(busFailure(bus).contains("did not answer within")) << busFailure(bus).toStdString();
    }
}

// A first contact waits for the bus with no lock held: another thread asks about its buses
// meanwhile and has its answer while the contact still waits.
TEST(Buses, AFirstContactHoldsNoLockWhileItWaits)
{
    zuno::testing::ScopedTempRoot folder;
    const auto readable = [](int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, zuno::testing::scaledMsecs(std::chrono::seconds(10))) == 1;
    };
    const auto stillWaits = [](int fd) {
        pollfd still{fd, POLLRDHUP, 0};
        return ::poll(&still, 1, 0) == 0;
    };
    enum class Outcome { AnsweredWhileItWaited, AnswerWaited, Unclear };
    // One contact with a bus of its own that never answers: a failure, once asked, is kept.
    const auto attempt = [&](const QString &name) {
        const QByteArray path = QFile::encodeName(folder.makePath(name));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (listener < 0 ||
            ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0)
            return Outcome::Unclear;
        const SessionBusVariable variable("unix:path=" + path);
        std::thread contact([] { sessionBus(); });
        // The contact has begun once the bus has its first bytes, which it never answers.
        const int taken = readable(listener) ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        char greeting[64];
        const bool greeted = taken >= 0 && readable(taken) && ::read(taken, greeting, sizeof greeting) > 0;
        // A machine that paused this thread past the contact's own bound tells nothing.
        const bool askedWhileItWaited = greeted && stillWaits(taken);
        busFailure(QDBusConnection(QStringLiteral("zuno-no-such-connection")));
        const bool answeredWhileItWaited = greeted && stillWaits(taken);
        contact.join();
        if (taken >= 0)
            ::close(taken);
        ::close(listener);
        if (!askedWhileItWaited)
            return Outcome::Unclear;
        return answeredWhileItWaited ? Outcome::AnsweredWhileItWaited : Outcome::AnswerWaited;
    };
    Outcome outcome = Outcome::Unclear;
    for (int round = 0; round < 3 && outcome == Outcome::Unclear; ++round)
        outcome = attempt(QStringLiteral("silent%1").arg(round));
    ASSERT_NE(outcome, Outcome::Unclear) << "no contact could be watched while it waited";
    EXPECT_EQ(outcome, Outcome::AnsweredWhileItWaited) << "the answer waited for the first contact's end";
}
