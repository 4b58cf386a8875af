// zuno-daemon-simulator: the management daemon's stand-in as a program, for the demonstration
// and for tests that need the daemon in a process of its own. It vends the daemon's centre on
// the daemon link's bus as the link finds it (--address, else ZUNO_DAEMON_BUS_ADDRESS, else the
// system bus), answers as FakeManagementDaemon does, prints "READY <unique name>" once it
// serves, then one line per post it handles. When it cannot own the centre's name it prints one
// line, "FAILED to own <name> on <bus>: <the bus's reason>; <what it needs>", and exits with 1.
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkLog.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <cstdio>
#include <memory>
#include <mutex>

using namespace zuno::testing;
using namespace zuno::daemonlink;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The daemon link's error traces while the stand-in starts, held: when it cannot serve, its
// failure line gives the bus's reason and they are dropped; once it serves they are written.
class StartLog : public ZUNOLinkLog {
public:
    void error(const char *function, int line, const QString &message) override
    {
        std::lock_guard lock(m_mutex);
        m_held.append({function, line, message});
    }

    // Puts the default log back and, when keep, writes the held traces to it.
    void end(bool keep)
    {
        ZUNOLinkLog::install(nullptr);
        QList<Trace> held;
        {
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        if (!keep)
            return;
        for (const Trace &trace : held)
            ZUNOLinkLog::instance().error(trace.function, trace.line, trace.message);
    }

private:
    struct Trace {
        const char *function;
        int line;
        QString message;
    };
    std::mutex m_mutex;
    QList<Trace> m_held;
};

// The one line of a stand-in that cannot own the centre's name on the bus at busAddress (empty:
// the system bus): what the bus said, and what the stand-in needs.
QString failureLine(const FakeManagementDaemon &daemon, const QString &busAddress)
{
    const bool systemBus = busAddress.isEmpty();
    const QString ownBus =
        QStringLiteral("give it a bus of your own with --address or ZUNO_DAEMON_BUS_ADDRESS, "
                       "such as one started with \"dbus-daemon --session --fork --print-address\"");
    QString why = daemon.whyNotVending();
    QString needs;
    if (daemon.uniqueName().isEmpty()) { // never connected: no bus at that address
        why = (systemBus ? QStringLiteral("no system bus runs here (%1)")
                         : QStringLiteral("no bus runs there (%1)"))
                  .arg(why);
        needs = systemBus ? ownBus : QStringLiteral("give a bus that is running");
    } else {
        needs = systemBus ? QStringLiteral(
                                "on the system bus only root may own it, and only where the daemon link's "
                                "bus policy is installed (the package installs it in "
                                "/usr/share/dbus-1/system.d); or ") +
                                ownBus
                          : QStringLiteral("give a bus where this user may own the name");
    }
    const QString bus =
        systemBus ? QStringLiteral("the system bus") : QStringLiteral("the bus ") + busAddress;
    return QStringLiteral("FAILED to own %1 on %2: %3; %4.").arg(CenterName, bus, why, needs);
}

QString describePost(const RecordedPost &post)
{
    QString line = post.own ? QStringLiteral("daemon posts ") : QStringLiteral("received ");
    line += post.name.startsWith(EventPrefix) ? post.name.mid(EventPrefix.size()) : post.name;
    if (!post.refusal.isEmpty())
        line += QStringLiteral(" (refused: %1)").arg(post.refusal);
    return line + QLatin1Char(' ') + ZUNODaemonMessages::describe(post.userInfo);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The management daemon's stand-in."));
    parser.addHelpOption();
    const QCommandLineOption address(
        QStringLiteral("address"),
        QStringLiteral("The bus to serve on (default: ZUNO_DAEMON_BUS_ADDRESS, else the system bus)."),
        QStringLiteral("address"));
    const QCommandLineOption vrqUrl(QStringLiteral("vrq-url"), QStringLiteral("VrqUrl passed on to agents."),
                                    QStringLiteral("url"));
    const QCommandLineOption allowInvalid(QStringLiteral("allow-invalid-certificate"),
                                          QStringLiteral("AllowInvalidCertificate passed on to agents."));
    const QCommandLineOption didUpgrade(QStringLiteral("did-upgrade"),
                                        QStringLiteral("DidUpgrade of the Upgrade answer."),
                                        QStringLiteral("number"));
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Print no posts."));
    parser.addOptions({address, vrqUrl, allowInvalid, didUpgrade, quiet});
    parser.process(application);

    QString busAddress = parser.value(address);
    if (busAddress.isEmpty())
        busAddress = qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS");
    const bool onSystemBus = busAddress.isEmpty();
    // Before the daemon, which traces to it from its thread until it ends.
    StartLog startLog;
    ZUNOLinkLog::install(&startLog);
    const auto daemon =
        onSystemBus
            ? std::make_unique<FakeManagementDaemon>(FakeManagementDaemon::Presence::Vending,
                                                     FakeManagementDaemon::OnSystemBus{})
            : std::make_unique<FakeManagementDaemon>(FakeManagementDaemon::Presence::Vending, busAddress);
    const bool vending = daemon->isVending();
    startLog.end(vending);
    if (!vending) {
        printLine(failureLine(*daemon, busAddress));
        return 1;
    }
    if (parser.isSet(vrqUrl))
        daemon->setVrqUrl(parser.value(vrqUrl));
    daemon->setAllowInvalidCertificate(parser.isSet(allowInvalid));
    daemon->setDidUpgrade(parser.value(didUpgrade).toLongLong());
    if (!parser.isSet(quiet))
        daemon->setPostListener([](const RecordedPost &post) { printLine(describePost(post)); });
    printLine(QStringLiteral("READY ") + daemon->uniqueName());
    return application.exec();
}
