// The one-document GET and the XML loader's fetch: bodies too large to keep fail, and a
// failure shows only the start of an error page; the certificate switch.

#include "core/NSURLRequestWithIgnoreSSL.h"
#include "core/ZUNOHttpGet.h"
#include "core/ZUNOXmlLoader.h"
#include "testing/HttpTestServer.h"
#include "testing/TestCertificates.h"

#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::testing::HttpTestServer;

namespace {

class HttpGet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_server = new HttpTestServer; }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    static inline HttpTestServer *s_server = nullptr;
};

} // namespace

TEST_F(HttpGet, ABodyBeyondTheBoundFailsWithoutBeingKept)
{
    s_server->setExchange("/ten", HttpTestServer::answer(QByteArray(10, 'x')));
    HttpTestServer::Exchange slow = HttpTestServer::answer(QByteArray(11, 'x'));
    slow.pieceSize = 4; // arrives in pieces, as a large body does
    slow.pieceDelayMs = 1;
    s_server->setExchange("/eleven", slow);
    ZUNOHttpGet::Options options;
    options.maximumBodyBytes = 10;
    QString failure;
    EXPECT_EQ(ZUNOHttpGet::get(s_server->httpUrl("/ten"), options, &failure), QByteArray(10, 'x'));
    EXPECT_TRUE(failure.isNull()) << failure.toStdString();
    EXPECT_TRUE(ZUNOHttpGet::get(s_server->httpUrl("/eleven"), options, &failure).isNull());
    EXPECT_EQ(failure, "resource exceeds maximum size");

    // The XML loader keeps no document larger than every HTTP client of ours keeps.
    QByteArray huge = "<a>" + QByteArray(ZUNOURLErrors::MaxResponseDataSize, ' ') + "</a>";
    s_server->setExchange("/huge.xml", HttpTestServer::answer(huge));
    huge.clear();
    ZUNOXmlLoader loader;
    EXPECT_EQ(loader.loadXmlAtURL(s_server->httpUrl("/huge.xml")), nullptr);
    EXPECT_EQ(loader.error().code(), ZUNOXmlResourceError);
    EXPECT_TRUE(loader.error().localizedDescription().endsWith("resource exceeds maximum size"))
        << loader.error().localizedDescription().toStdString();
}

TEST_F(HttpGet, AFailureShowsTheStartOfTheErrorPageOnly)
{
    // 511 ASCII bytes, then "é" across the 512-byte mark, then more than anyone reads.
    const QByteArray page = QByteArray(511, 'p') + "\xc3\xa9" + QByteArray(100000, 'q');
    s_server->setExchange("/error", HttpTestServer::answer(page, 500));
    s_server->setExchange("/short", HttpTestServer::answer("Server is busy", 503));
    ZUNOHttpGet::Options options;
    options.errorBodyAsFailure = true;
    QString failure;
    EXPECT_TRUE(ZUNOHttpGet::get(s_server->httpUrl("/error"), options, &failure).isNull());
    EXPECT_EQ(failure, QString(511, 'p') + "...");
    EXPECT_TRUE(ZUNOHttpGet::get(s_server->httpUrl("/short"), options, &failure).isNull());
    EXPECT_EQ(failure, "Server is busy");
}

TEST_F(HttpGet, ABodyCutShortFailsAsALostConnection)
{
    HttpTestServer::Exchange closed = HttpTestServer::answer(QByteArray(1000, 'x'));
    closed.closeAfter = 500;
    s_server->setExchange("/closed", closed);
    // Whole to Qt: a chunked body that ends before the range it announced.
    HttpTestServer::Exchange shortRange = HttpTestServer::answer(QByteArray(500, 'x'), 206);
    shortRange.headers = {{"Content-Range", "bytes 0-999/1000"}};
    shortRange.chunked = true;
    shortRange.pieceSize = 100;
    s_server->setExchange("/short-range", shortRange);
    for (const char *path : {"/closed", "/short-range"}) {
        SCOPED_TRACE(path);
        QString failure;
        EXPECT_TRUE(ZUNOHttpGet::get(s_server->httpUrl(path), {}, &failure).isNull());
        EXPECT_EQ(failure, "Connection closed") << "one text, whoever notices the cut";
    }
}

// A server whose certificate no one trusts answers only where the switch's decision allows its
// host.
TEST_F(HttpGet, AnUntrustedServerAnswersOnlyWhereTheCertificateSwitchAllowsItsHost)
{
    const zuno::testing::TestCertificates certificates;
    HttpTestServer server;
    server.enableTls(certificates.selfSignedServer());
    server.setExchange("/secure", HttpTestServer::answer("secure"));
    const QUrl url = server.httpsUrl("/secure");
    ZUNOHttpGet::Options options;
    options.certificateSwitch = true;
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        NSURLRequestWithIgnoreSSL::setHostDecision(
            [allowed, host = url.host()](const QString &asked) { return allowed && asked == host; });
        QString failure;
        EXPECT_EQ(ZUNOHttpGet::get(url, options, &failure), allowed ? QByteArray("secure") : QByteArray());
        EXPECT_EQ(failure.isNull(), allowed) << failure.toStdString();
    }
    NSURLRequestWithIgnoreSSL::setHostDecision({});
}
