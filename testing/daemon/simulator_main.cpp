// zuno-daemon-simulator: the management daemon's stand-in as a program, for the demonstration
// and for tests that need the daemon in a process of its own. It vends the daemon's centre on
// the daemon link's bus as the link finds it (--address, else ZUNO_DAEMON_BUS_ADDRESS, else the
// system bus), answers as FakeManagementDaemon does, prints "READY <unique name>" once it
// serves, then one line per post it handles. When it cannot own the centre's name it prints
// "FAILED to own <name> on <bus>: <the bus's reason>" and what it needs, and exits with 1.
#include "daemonlink/ZUNODaemonMessages.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

using namespace zuno::testing;
using namespace zuno::daemonlink;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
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
    const auto daemon =
        onSystemBus
            ? std::make_unique<FakeManagementDaemon>(FakeManagementDaemon::Presence::Vending,
                                                     FakeManagementDaemon::OnSystemBus{})
            : std::make_unique<FakeManagementDaemon>(FakeManagementDaemon::Presence::Vending, busAddress);
    if (!daemon->isVending()) {
        const QString bus =
            onSystemBus ? QStringLiteral("the system bus") : QStringLiteral("the bus ") + busAddress;
        printLine(QStringLiteral("FAILED to own %1 on %2: %3").arg(CenterName, bus, daemon->whyNotVending()));
        printLine(onSystemBus
                      ? QStringLiteral("On the system bus only root may own it, and only where the daemon "
                                       "link's bus policy is installed (the package installs it in "
                                       "/usr/share/dbus-1/system.d). Or give a bus of your own with "
                                       "--address or ZUNO_DAEMON_BUS_ADDRESS, for one started with "
                                       "\"dbus-daemon --session --fork --print-address\".")
                      : QStringLiteral("Give a bus that is running, where this user may own the name."));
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
