// zuno-daemon-simulator: the management daemon's stand-in as a program, for the demonstration
// and for tests that need the daemon in a process of its own. It vends the daemon's centre on
// the bus that ZUNO_DAEMON_BUS_ADDRESS names (or --address), answers as FakeManagementDaemon
// does, prints "READY <unique name>" once it serves, then one line per post it handles.
#include "daemonlink/ZUNODaemonMessages.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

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
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Bus address."),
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

    FakeManagementDaemon daemon(FakeManagementDaemon::Presence::Vending, parser.value(address));
    if (!daemon.isVending()) {
        printLine(QStringLiteral("FAILED to own %1").arg(CenterName));
        return 1;
    }
    if (parser.isSet(vrqUrl))
        daemon.setVrqUrl(parser.value(vrqUrl));
    daemon.setAllowInvalidCertificate(parser.isSet(allowInvalid));
    daemon.setDidUpgrade(parser.value(didUpgrade).toLongLong());
    if (!parser.isSet(quiet))
        daemon.setPostListener([](const RecordedPost &post) { printLine(describePost(post)); });
    printLine(QStringLiteral("READY ") + daemon.uniqueName());
    return application.exec();
}
