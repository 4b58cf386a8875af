// A reply's body against the length its answer announced: what Qt ends without an error is
// still cut short when fewer or more bytes came than announced, and only then.

#include "core/ZUNOURLErrors.h"
#include "testing/HttpTestServer.h"
#include "testing/Wait.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace zuno::core;
using zuno::testing::HttpTestServer;

namespace {

// A 206 whose Content-Range announces range and whose chunked body is body: Qt sees a whole
// answer, whatever the range says.
HttpTestServer::Exchange partial(const QByteArray &range, const QByteArray &body)
{
    HttpTestServer::Exchange exchange = HttpTestServer::answer(body, 206);
    exchange.headers = {{"Content-Range", range}};
    exchange.chunked = true;
    exchange.pieceSize = 256;
    return exchange;
}

HttpTestServer::Exchange bodiless(int status)
{
    HttpTestServer::Exchange exchange = HttpTestServer::answer({}, status);
    exchange.headers = {{"Content-Length", "1000"}}; // the entity's, as a 304 may give it
    return exchange;
}

} // namespace

TEST(URLErrors, ABodyDiffersOnlyFromALengthItsAnswerAnnounced)
{
    const QByteArray expanded(10000, 'z');
    HttpTestServer::Exchange compressed = HttpTestServer::answer(qCompress(expanded).mid(4));
    compressed.headers = {{"Content-Encoding", "deflate"}};
    HttpTestServer::Exchange chunked = HttpTestServer::answer(QByteArray(1000, 'c'));
    chunked.chunked = true;
    chunked.pieceSize = 256;
    const struct {
        const char *what;
        HttpTestServer::Exchange exchange;
        bool head;
        qint64 received;
        bool differs;
    } cases[] = {
        {"a whole body", HttpTestServer::answer(QByteArray(1000, 'w')), false, 1000, false},
        {"a range longer than its body", partial("bytes 0-999/2000", QByteArray(500, 'p')), false, 500, true},
        {"a range shorter than its body", partial("bytes 0-999/2000", QByteArray(1500, 'p')), false, 1500,
         true},
        {"a resumed range its body fills", partial("bytes 1000-1999/2000", QByteArray(1000, 'p')), false,
         1000, false},
        {"a chunked body, no length", chunked, false, 1000, false},
        {"a body Qt decompressed", compressed, false, expanded.size(), false},
        {"a 204 with a length", bodiless(204), false, 0, false},
        {"a 304 with a length", bodiless(304), false, 0, false},
        {"a HEAD", HttpTestServer::answer(QByteArray(1000, 'h')), true, 0, false},
    };
    HttpTestServer server;
    QNetworkAccessManager manager;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.setExchange("/body", c.exchange);
        const QNetworkRequest request(server.httpUrl("/body"));
        const std::unique_ptr<QNetworkReply> reply(c.head ? manager.head(request) : manager.get(request));
        qint64 received = 0;
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [&] { received += reply->readAll().size(); });
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return reply->isFinished(); }));
        received += reply->readAll().size();
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << "Qt saw a whole answer";
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(ZUNOURLErrors::bodyLengthDiffers(*reply, received), c.differs);
    }
}
