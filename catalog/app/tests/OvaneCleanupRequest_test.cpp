// The quit's clean-up request against a local server: one request with the uuid whatever the
// resource URL's trailing "/", none without a URL, and a server that never answers costs a
// second on the clock, not more.
#include "catalog/app/OvaneCleanupRequest.h"
#include "testing/FakeHttpServer.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <QTimer>
#include <gtest/gtest.h>

using ovane::sendCleanupRequest;
using zuno::testing::FakeHttpServer;

namespace {

const QString kCleanupUuid = QStringLiteral("5D9C2A41-0B7E-4F3A-9C1D-2E6F8A7B3C10");

TEST(OvaneCleanupRequest, OneRequestWithTheUuidBelowTheResourceUrl)
{
    const struct {
        const char *name;
        QString resources;
    } cases[] = {
        {"without a trailing slash", "/ovane2"},
        {"with a trailing slash", "/ovane2/"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        FakeHttpServer server;
        server.setPage("/ovane2/cleanup", "");

        EXPECT_TRUE(sendCleanupRequest(server.url(each.resources).toString(), kCleanupUuid));

        EXPECT_EQ(server.requests(), QStringList{"/ovane2/cleanup?uuid=" + kCleanupUuid});
    }
}

TEST(OvaneCleanupRequest, AnErrorAnswerOrARefusedConnectionStillFinishes)
{
    FakeHttpServer server;
    EXPECT_TRUE(sendCleanupRequest(server.url("/ovane2").toString(), kCleanupUuid));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(sendCleanupRequest(QString("http://127.0.0.1:%1/ovane2").arg(FakeHttpServer::closedPort()),
                                   kCleanupUuid));
}

TEST(OvaneCleanupRequest, ANoAnswerEndsTheWaitAfterASecondOnTheClock)
{
    FakeHttpServer server;
    FakeHttpServer::Reply never;
    never.hang = true;
    server.setReply("/ovane2/cleanup", never);
    // The clock moves only once the server holds the request, however long that took: first
    // to just before the second, then, in a later turn of the wait's loop, onto it.
    zuno::testing::ManualClock clock;
    bool waitingJustBefore = false;
    QObject turns; // the turns not taken go with the test
    server.setRequestListener([&](const QByteArray &, const QString &) {
        QTimer::singleShot(0, &turns, [&] {
            clock.advance(999);
            QTimer::singleShot(0, &turns, [&] {
                waitingJustBefore = true;
                clock.advance(1);
            });
        });
    });
    // A transfer time-out far beyond any stall of a busy machine, which only bounds a failure:
    // the clock alone ends the wait.
    const int transferTimeoutMs = zuno::testing::scaledMsecs(std::chrono::seconds(60));

    EXPECT_FALSE(sendCleanupRequest(server.url("/ovane2").toString(), kCleanupUuid, 1000, transferTimeoutMs))
        << "the transfer time-out, not the wait, ended the request";

    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(waitingJustBefore) << "the wait ended before its second";
}

TEST(OvaneCleanupRequest, NoResourceUrlSendsNothing)
{
    EXPECT_FALSE(sendCleanupRequest(QString(), kCleanupUuid));
    EXPECT_FALSE(sendCleanupRequest("", kCleanupUuid));
}

} // namespace
