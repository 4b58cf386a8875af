// A client of the daemon link for tests that need another user: the test starts it through
// setpriv as that user. It uses the bus of ZUNO_DAEMON_BUS_ADDRESS and prints one line per
// outcome:
//   own                    "owned" or "error <name>" (taking the centre's name)
//   post NAME JSON         "ok" or "error <name>"
//   observe NAME           "registered" or "error <name>", then "deliver <userInfo>" per call
//   deliver SERVICE PATH   "ok" or "error <name>" (calling another client's observer)
// The user's own programs, as a victim of the attacks below: its agent (FakeAgent) and its
// catalog, which prints "ready", then "response <EntityId> <ResponseType>" for each response
// it receives and "registered again" when both have registered with a new daemon, and posts a
// policy request for each "run <EntityId>" line on standard input:
//   victim
// Attacks:
//   forge                  posts answers made up for the victim's user ("games") and for
//                          everyone, then "forged <count admitted>"
//   hold COUNT             registers an observer for the agents' requests that never answers,
//                          then sends COUNT requests without waiting, then "holding"
//   flood CONNECTIONS PATHS  registers PATHS observer paths on each of CONNECTIONS connections,
//                          and one over-long selector and path, then
//                          "flooded <registered> <refused LimitsExceeded> <refused InvalidArgs>"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNOLinkValues.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Buses.h"
#include "platform/UserDatabase.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/LinkTestClient.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>

using namespace zuno::daemonlink;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

// The user whose catalog the forged answers aim at.
const QString VictimUser = QStringLiteral("games");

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
        const qint64 number = messages::integerValue(it.value(), 0, &whole);
        if (whole && it.value().typeId() == QMetaType::Double)
            it.value() = number;
    }
    return result;
}

int victim(QCoreApplication &application)
{
    const QString user = zuno::platform::currentUserName();
    // Each program is given the bus; without the variable its observers take only root's
    // calls, as on the system bus.
    const QString address = qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS");
    qunsetenv("ZUNO_DAEMON_BUS_ADDRESS");
    zuno::testing::FakeAgent agent(user, zuno::testing::FakeAgent::Thread::Caller, address);
    zuno::testing::LinkTestClient catalog(address);
    catalog.observer().answer(HandleMessageFromZunoDaemonSelector, [](const QVariantMap &response) {
        printLine(QStringLiteral("response %1 %2")
                      .arg(messages::integerValue(response.value(EntityIdKey)))
                      .arg(response.value(ResponseTypeKey).toString()));
    });
    // "registered again" once both have registered with a new daemon.
    int agentRenewals = 0;
    int catalogRenewals = 0;
    int reported = 0;
    auto renewed = [&] {
        if (std::min(agentRenewals, catalogRenewals) <= reported)
            return;
        ++reported;
        printLine(QStringLiteral("registered again"));
    };
    agent.whenRegisteredAgain([&] {
        ++agentRenewals;
        renewed();
    });
    catalog.whenRegisteredAgain([&] {
        ++catalogRenewals;
        renewed();
    });
    if (!agent.registerWithDaemon() ||
        !catalog.observe(DaemonResponseEventName, HandleMessageFromZunoDaemonSelector)) {
        printLine(QStringLiteral("error not registered"));
        return 1;
    }
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier lines(input.handle(), QSocketNotifier::Read);
    QObject::connect(&lines, &QSocketNotifier::activated, &application, [&] {
        // Every whole line read: the file's buffer may hold more than the one that woke us.
        do {
            const QStringList words = QString::fromUtf8(input.readLine()).trimmed().split(QLatin1Char(' '));
            if (words.value(0) != QLatin1String("run")) {
                application.quit();
                return;
            }
            catalog.post(DaemonRequestEventName,
                         messages::request(PolicyEntity, words.value(1).toLongLong(), TriggerPolicyRequest,
                                           {{LocalUsernameKey, user}}));
        } while (input.canReadLine());
    });
    printLine(QStringLiteral("ready"));
    return application.exec();
}

int forge(const ZUNONotificationCenter::Proxy &center)
{
    const QVariantMap policy =
        messages::request(PolicyEntity, 12, TriggerPolicyRequest, {{LocalUsernameKey, VictimUser}});
    const QList<QVariantMap> answers = {
        messages::responseTo(
            policy, PolicyErrorResponse,
            {{ErrorKey, QVariant::fromValue(zuno::ZUNOError::withMessage(
                            TaskErrorsDomain, 1, QStringLiteral("Error forged by nobody")))}}),
        messages::responseTo(messages::request(GeneralEntity, NoEntityId, UpgradeRequest), FinishedResponse,
                             {{DidUpgradeKey, 1}}),
        messages::responseTo(
            messages::request(AppEntity, 30, ProcessProfileRequest, {{LocalUsernameKey, VictimUser}}),
            ErrorResponse,
            {{ErrorCodeKey, VppInvitationNeededCode},
             {RedirectURLKey, QStringLiteral("https://forged.example/")}}),
    };
    int posted = 0;
    for (const QVariantMap &answer : answers)
        posted += center->postNotificationName(AgentResponseEventName, answer, PostOptions) ? 1 : 0;
    printLine(QStringLiteral("forged %1").arg(posted));
    return 0;
}

int hold(QCoreApplication &application, const ZUNONotificationCenter::Proxy &center, int count)
{
    QDBusConnection bus = center->connection();
    ZUNODaemonObserver observer(bus);
    observer.setExpectedDaemon(CenterName, 0);
    observer.answerLater(RequestFromZunoDaemonSelector,
                         [](const QVariantMap &, const ZUNOObserverReply &) {});
    if (!center->addDaemonObserver(observer, RequestFromZunoDaemonSelector, AgentRequestEventName))
        return 1;
    // Sent without asking for replies, so that this connection waits for none of them.
    QDBusMessage post = QDBusMessage::createMethodCall(center->daemonName(), CenterPath, CenterInterface,
                                                       QStringLiteral("PostNotification"));
    post.setArguments({DaemonRequestEventName,
                       QVariant(ZUNOLinkValues::toWire(messages::request(
                           GeneralEntity, NoEntityId, TriggerNotifyRequest, {{LocalUsernameKey, "nobody"}}))),
                       QVariant(uint(PostOptions))});
    for (int i = 0; i < count; ++i)
        bus.send(post);
    printLine(QStringLiteral("holding"));
    return application.exec();
}

int flood(QCoreApplication &application, int connections, int paths)
{
    const QString address = qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS");
    int registered = 0;
    QHash<QString, int> refused;
    auto count = [&](bool ok, const zuno::ZUNOError &error) {
        if (ok)
            ++registered;
        else
            ++refused[error.domain()];
    };
    for (int c = 0; c < connections; ++c) {
        const QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("flood-%1").arg(c));
        const ZUNONotificationCenter::Proxy center =
            ZUNONotificationCenter::centerFromDaemonWithName(CenterName, bus);
        if (!center)
            return 1;
        for (int p = 0; p < paths; ++p) {
            zuno::ZUNOError error;
            count(center->addDaemonObserver(ObserverPathPrefix + QStringLiteral("flood/%1").arg(p),
                                            RequestFromZunoDaemonSelector, AgentRequestEventName, &error),
                  error);
        }
        if (c > 0)
            continue;
        const QString longName(64 * 1024, QLatin1Char('x'));
        zuno::ZUNOError error;
        count(center->addDaemonObserver(ObserverPathPrefix + QStringLiteral("flood/long"), longName,
                                        AgentRequestEventName, &error),
              error);
        count(center->addDaemonObserver(ObserverPathPrefix + longName, RequestFromZunoDaemonSelector,
                                        AgentRequestEventName, &error),
              error);
    }
    printLine(QStringLiteral("flooded %1 %2 %3")
                  .arg(registered)
                  .arg(refused.value(QDBusError::errorString(QDBusError::LimitsExceeded)))
                  .arg(refused.value(QDBusError::errorString(QDBusError::InvalidArgs))));
    return application.exec();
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
        QDBusMessage call = QDBusMessage::createMethodCall(args.value(1), args.value(2), ObserverInterface,
                                                           QStringLiteral("Deliver"));
        call << HandleMessageFromZunoDaemonSelector
             << QVariant(ZUNOLinkValues::toWire(
                    messages::request(GeneralEntity, -1, UpgradeRequest, {{DidUpgradeKey, 1}})));
        const QDBusMessage reply = bus.call(call);
        printLine(reply.type() == QDBusMessage::ReplyMessage ? QStringLiteral("ok")
                                                             : QStringLiteral("error ") + reply.errorName());
        return 0;
    }
    if (command == QLatin1String("victim"))
        return victim(application);
    if (command == QLatin1String("flood"))
        return flood(application, args.value(1).toInt(), args.value(2).toInt());
    const ZUNONotificationCenter::Proxy center = ZUNONotificationCenter::centerFromDaemon();
    if (!center) {
        printLine(QStringLiteral("error no daemon"));
        return 1;
    }
    if (command == QLatin1String("post"))
        return outcome(
            center->postNotificationName(args.value(1), dictionaryOf(args.value(2)), PostOptions, &error),
            error);
    if (command == QLatin1String("forge"))
        return forge(center);
    if (command == QLatin1String("hold"))
        return hold(application, center, args.value(1).toInt());
    if (command != QLatin1String("observe"))
        return 2;
    ZUNODaemonObserver observer(bus);
    observer.setExpectedDaemon(CenterName, 0);
    observer.answer(RequestFromZunoDaemonSelector, [](const QVariantMap &userInfo) {
        printLine(QStringLiteral("deliver ") + messages::describe(userInfo));
    });
    if (!center->addDaemonObserver(observer, RequestFromZunoDaemonSelector, args.value(1), &error)) {
        printLine(QStringLiteral("error ") + error.domain());
        return 0;
    }
    printLine(QStringLiteral("registered"));
    return application.exec();
}
