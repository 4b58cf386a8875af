// A client of the daemon link for tests that need another user: the test starts it through
// setpriv as that user. It uses the bus of ZUNO_DAEMON_BUS_ADDRESS and prints one line per
// outcome:
//   own                    "owned" or "error <name>" (taking the centre's name)
//   post NAME JSON         "ok" or "error <name>"
//   observe NAME           "registered" or "error <name>", then "deliver <userInfo>" per call
//   deliver SERVICE PATH   "ok" or "error <name>" (calling another client's observer)
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkValues.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Buses.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace zuno::daemonlink;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int outcome(bool ok, const zuno::ZUNOError &error)
{
    printLine(ok ? QStringLiteral("ok") : QStringLiteral("error ") + error.domain());
    return 0;
}

QVariantMap dictionaryOf(const QString &json)
{
    QVariantMap result = QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
    for (auto it = result.begin(); it != result.end(); ++it) {
        bool whole = false;
        const qint64 number = ZUNODaemonMessages::integerValue(it.value(), 0, &whole);
        if (whole && it.value().typeId() == QMetaType::Double)
            it.value() = number;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments().mid(1);
    QDBusConnection bus = zuno::platform::daemonBus();
    const QString command = args.value(0);
    zuno::ZUNOError error;
    if (command == QLatin1String("own")) {
        printLine(bus.registerService(CenterName) ? QStringLiteral("owned")
                                                  : QStringLiteral("error refused"));
        return 0;
    }
    if (command == QLatin1String("deliver")) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            args.value(1), args.value(2), QStringLiteral("com.zunosoftware.zuno.NotificationObserver"),
            QStringLiteral("Deliver"));
        call << HandleMessageFromZunoDaemonSelector
             << QVariant(ZUNOLinkValues::toWire(
                    ZUNODaemonMessages::request(GeneralEntity, -1, UpgradeRequest, {{DidUpgradeKey, 1}})));
        const QDBusMessage reply = bus.call(call);
        printLine(reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("ok")
                                                             : QStringLiteral("error ") + reply.errorName());
        return 0;
    }
    const ZUNONotificationCenter::Proxy center = ZUNONotificationCenter::centerFromDaemon();
    if (!center) {
        printLine(QStringLiteral("error no daemon"));
        return 1;
    }
    if (command == QLatin1String("post"))
        return outcome(
            center->postNotificationName(args.value(1), dictionaryOf(args.value(2)), PostOptions, &error),
            error);
    if (command != QLatin1String("observe"))
        return 2;
    ZUNODaemonObserver observer(bus);
    observer.setExpectedDaemon(CenterName, 0);
    observer.answer(RequestFromZunoDaemonSelector, [](const QVariantMap &userInfo) {
        printLine(QStringLiteral("deliver ") + ZUNODaemonMessages::describe(userInfo));
    });
    if (!center->addDaemonObserver(observer, RequestFromZunoDaemonSelector, args.value(1), &error)) {
        printLine(QStringLiteral("error ") + error.domain());
        return 0;
    }
    printLine(QStringLiteral("registered"));
    return application.exec();
}
