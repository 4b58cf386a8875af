// zuno-fake-agent: the per-user agent's stand-in as a program, for the demonstration. It
// registers with the daemon on the bus that ZUNO_DAEMON_BUS_ADDRESS names (or --address) and
// answers as FakeAgent does; it prints "READY" once registered.
#include "platform/UserDatabase.h"
#include "testing/daemon/FakeAgent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace zuno::testing;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The per-user agent's stand-in."));
    parser.addHelpOption();
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("Bus address."),
                                     QStringLiteral("address"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("The agent's user (default: the current user)."),
                                  QStringLiteral("name"));
    const QCommandLineOption chunkDelay(QStringLiteral("chunk-delay"),
                                        QStringLiteral("Milliseconds before each chunk of policy output."),
                                        QStringLiteral("ms"));
    const QCommandLineOption fail(QStringLiteral("fail"),
                                  QStringLiteral("Policy runs end with PolicyError."));
    parser.addOptions({address, user, chunkDelay, fail});
    parser.process(application);

    FakeAgent agent(parser.isSet(user) ? parser.value(user) : zuno::platform::currentUserName(),
                    FakeAgent::Thread::Caller, parser.value(address));
    agent.setChunkDelayMs(parser.value(chunkDelay).toInt());
    agent.setPolicyFails(parser.isSet(fail));
    if (!agent.registerWithDaemon()) {
        std::printf("FAILED: no daemon to register with\n");
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return application.exec();
}
