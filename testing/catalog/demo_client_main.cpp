// zuno-daemon-demo-client: the catalog application's stand-in for the demonstration. It makes
// the catalog's daemon link (ZUNOBinaryCommunication) on the bus that ZUNO_DAEMON_BUS_ADDRESS
// names, asks the daemon to run one policy (--policy, default 12), prints each response as it
// reaches the catalog's in-process channel, and ends after "Finished" (status 0), after
// "PolicyError" or "Error" (status 1), or when nothing more arrives for --timeout seconds.
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/NotificationCenter.h"
#include "testing/catalog/FakeAppServices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace zuno::daemonlink;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// One response on one line; output chunks quoted, so that where a chunk ends shows.
QString describeResponse(const QVariantMap &response)
{
    QString line =
        QStringLiteral("%1 %2 %3: %4")
            .arg(response.value(EntityTypeKey).toString(), response.value(EntityIdKey).toString(),
                 response.value(RequestTypeKey).toString(), response.value(ResponseTypeKey).toString());
    if (response.contains(ProcessIdKey))
        line += QStringLiteral(" (ProcessId %1)").arg(response.value(ProcessIdKey).toString());
    if (response.contains(DataKey)) {
        QString data = response.value(DataKey).toString();
        data.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        line += QStringLiteral(" \"%1\"").arg(data);
    }
    if (response.contains(ErrorMsgKey))
        line += QStringLiteral(" %1").arg(response.value(ErrorMsgKey).toString());
    return line;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one policy through the catalog's daemon link."));
    parser.addHelpOption();
    const QCommandLineOption policy(QStringLiteral("policy"), QStringLiteral("The policy id."),
                                    QStringLiteral("id"), QStringLiteral("12"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds to wait for each response."),
                                     QStringLiteral("seconds"), QStringLiteral("30"));
    parser.addOptions({policy, timeout});
    parser.process(application);

    zuno::testing::FakeAppServices services;
    ovane::ZUNOBinaryCommunication link;
    if (!link.notificationCenter()) {
        printLine(QStringLiteral("The daemon is not present"));
        return 1;
    }

    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(parser.value(timeout).toInt() * 1000);
    QObject::connect(&silence, &QTimer::timeout, &application, [&application] {
        printLine(QStringLiteral("No response in time"));
        application.exit(1);
    });
    zuno::platform::NotificationCenter::defaultCenter().addObserver(
        ovane::DaemonMessageNotification, nullptr, &application,
        [&](const zuno::platform::Notification &notification) {
            const QVariantMap response = notification.userInfo;
            QMetaObject::invokeMethod(
                &application,
                [&application, &silence, response] {
                    if (response.contains(ovane::NotificationObjectKey)) {
                        printLine(QStringLiteral("Could not reach the daemon"));
                        application.exit(1);
                        return;
                    }
                    printLine(describeResponse(response));
                    silence.start();
                    const QString type = response.value(ResponseTypeKey).toString();
                    if (type == FinishedResponse)
                        application.exit(0);
                    else if (type == PolicyErrorResponse || type == ErrorResponse)
                        application.exit(1);
                },
                Qt::QueuedConnection);
        });

    printLine(QStringLiteral("Asking the daemon to run policy %1").arg(parser.value(policy)));
    link.notifyDaemonOfPolicyRequest(parser.value(policy).toLongLong(), QCoreApplication::applicationPid());
    silence.start();
    return application.exec();
}
