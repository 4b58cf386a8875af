// zuno-fake-catalog-server: the management server's catalog of FakeCatalogServer as a program,
// for the demonstration, the benchmark and tests that run Ovane as a process of its own. It
// prints "http=<port> https=<port> foreign=<port>" once it serves, then one line per request
// ("http GET /ovane2/index.html?..."; "https" and "foreign" for the other two servers), and ends
// cleanly on the terminate or interrupt signal.
//
//   zuno-fake-catalog-server [--follow-link <ovane link>]
#include "platform/TerminationWatcher.h"
#include "testing/FakeCatalogServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using zuno::testing::FakeCatalogServer;

namespace {

void printLine(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Before the HTTPS server starts its thread, so that no thread of this process ends on a
    // request: the signals end the event loop and the servers close their ports.
    const zuno::platform::TerminationWatcher watcher([] { QCoreApplication::quit(); });
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The management server's catalog for tests."));
    parser.addHelpOption();
    const QCommandLineOption followLink(
        QStringLiteral("follow-link"),
        QStringLiteral("The catalog page lies under a transparent anchor to this link, so that a click "
                       "anywhere on it follows the link as a user's click does."),
        QStringLiteral("link"));
    parser.addOption(followLink);
    parser.process(application);
    if (!watcher.isWatching()) {
        printLine(QStringLiteral("FAILED to watch the terminate signal"));
        return 1;
    }

    FakeCatalogServer server;
    if (server.catalog().port() == 0 || server.foreign().port() == 0 ||
        server.secure().httpsUrl("/").port() <= 0) {
        printLine(QStringLiteral("FAILED to listen on 127.0.0.1"));
        return 1;
    }
    if (parser.isSet(followLink))
        server.followLink(parser.value(followLink));
    // The two plain servers serve on this thread; the HTTPS one on its own, so its requests are
    // read from its record.
    server.catalog().setRequestListener([](const QByteArray &method, const QString &pathAndQuery) {
        printLine(QStringLiteral("http %1 %2").arg(QString::fromLatin1(method), pathAndQuery));
    });
    server.foreign().setRequestListener([](const QByteArray &method, const QString &pathAndQuery) {
        printLine(QStringLiteral("foreign %1 %2").arg(QString::fromLatin1(method), pathAndQuery));
    });
    qsizetype secureSeen = 0;
    QTimer securePoll;
    QObject::connect(&securePoll, &QTimer::timeout, [&] {
        const auto requests = server.secure().requests();
        for (; secureSeen < requests.size(); ++secureSeen) {
            const auto &request = requests.at(secureSeen);
            printLine(
                QStringLiteral("https %1 %2").arg(QString::fromLatin1(request.method), request.pathAndQuery));
        }
    });
    securePoll.start(100);

    printLine(QStringLiteral("http=%1 https=%2 foreign=%3")
                  .arg(server.catalog().port())
                  .arg(server.secure().httpsUrl(QStringLiteral("/")).port())
                  .arg(server.foreign().port()));
    return application.exec();
}
