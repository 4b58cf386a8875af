/*
 * Drives ZUNOUrlAsync against a local test server and checks three things: what it reports to its
 * delegate, what it leaves on disk and which error codes it gives. A test usually registers an
 * answer under a path, sets up a request and hands it to run(), which turns the event loop until
 * the Recorder has heard a completion or an error. The fixture's Recorder keeps its outcome until
 * it is replaced, so a test that sends several requests assigns a fresh one in between. The
 * transfer time-out, the certificate switch and the prompter belong to the process and have to be
 * put back after a change.
 */
#include "server/ZUNOUrlAsync.h"

#include "core/NSURLRequestWithIgnoreSSL.h"
#include "server/tests/ZDMTestSupport.h"
#include "testing/FailingFileSystem.h"
#include "testing/HttpTestServer.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <cerrno>

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::server;
using zuno::testing::HttpTestServer;
using zuno::testing::waitUntil;

namespace {

// Everything a request reports.
struct Recorder : ZUNOUrlAsynDelegate {
    // Counters, not flags, so that a second callback for one request shows up as 2 instead of
    // passing unnoticed.
    int completed = 0;
    int errors = 0;
    QByteArray data;
    // Stays empty when the request failed without an error object, as it does on the
    // bad-credentials page. To know whether a request failed, look at errors, not at this field.
    std::optional<ZUNOError> error;
    QList<double> progress;

    void urlAsyncCompleted(const QByteArray &body) override
    {
        ++completed;
        data = body;
    }
    void urlAsyncError(const std::optional<ZUNOError> &failure) override
    {
        ++errors;
        error = failure;
    }
    void urlAsyncProgress(double percent) override { progress.append(percent); }
    // Counts, not the stored values, decide: a completion may carry an empty body, and a failure
    // may carry no error.
    bool done() const { return completed + errors > 0; }
};

// An exchange behind a Basic challenge: okBody is the answer to the right credentials, failBody
// the page that comes with the challenge. Tests choose failBody to decide whether the request sees
// the bad-credentials page or some other text.
HttpTestServer::Exchange basic(const QByteArray &okBody, const QByteArray &failBody)
{
    HttpTestServer::Exchange exchange = HttpTestServer::answer(okBody);
    exchange.challenge = HttpTestServer::Challenge::Basic;
    exchange.user = QStringLiteral("admin");
    exchange.password = QStringLiteral("secret");
    exchange.challengeBody = failBody;
    return exchange;
}

// Files this process holds open, by the path they name.
QStringList openFiles()
{
    QStringList paths;
    // A descriptor's entry leads to what it has open: a file is listed as one.
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    // QDir::System lets sockets and other special files into the list as well. They do no harm,
    // because the callers look for a given path or folder, which such targets do not match.
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        paths.append(QFileInfo(descriptors.filePath(fd)).symLinkTarget());
    return paths;
}

// Those of them in folder, a file without a name among them ("<folder>/#<inode> (deleted)").
QStringList filesOpenIn(const QString &folder)
{
    QStringList inFolder = openFiles();
    // The slash is part of the comparison so that a sibling sharing the prefix stays out: for
    // "/t/downloads", the file "/t/downloads-2/a" does not count.
    inFolder.removeIf([&](const QString &path) { return !path.startsWith(folder + QLatin1Char('/')); });
    return inFolder;
}

// Hidden names are listed too, so a temporary file left behind under a dot name makes a comparison
// with the expected names fail. A folder that does not exist gives an empty list.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Each test gets a fixture object of its own, and with it a fresh server and recorder. The
// certificates are made once for the whole suite and shared through a static pointer, which the
// suite's set-up and tear-down own.
class UrlAsync : public zuno::testing::TempRootTest {
protected:
    static void SetUpTestSuite() { s_certificates = new zuno::testing::TestCertificates; }
    static void TearDownTestSuite()
    {
        delete s_certificates;
        s_certificates = nullptr;
    }

    void SetUp() override
    {
        // These two answers are there for every test of the fixture. The body of /doc is 9 bytes
        // long, a number the in-memory test relies on, so changing the text means changing that
        // test too.
        server.setExchange(QStringLiteral("/doc"), HttpTestServer::answer("<brenic/>"));
        server.setExchange(QStringLiteral("/bad-credentials"),
                           HttpTestServer::answer(server::testing::fixtureBytes("bad-credentials.html")));
    }

    void TearDown() override
    {
        // The switch is the process's: no request may have changed it.
        EXPECT_FALSE(core::NSURLRequestWithIgnoreSSL::allowInvalidCert());
        // Undoes what the time-out tests set, such as the 300 ms of the silent server. Left in
        // place, so short a limit could end the requests of later tests on a busy machine.
        ZUNOUrlAsync::setTransferTimeoutForTesting(60000);
    }

    // Starts the request and turns the event loop until it reports.
    Recorder &run(ZUNOUrlAsync &request, const QUrl &url, bool post = false)
    {
        request.setUrl(url);
        request.setDelegate(&recorder);
        // The earlier value is remembered, not assumed to be false, because the test for old
        // systems calls run() with the switch on. Comparing right after the start catches a
        // request that flips the switch while starting; TearDown looks once more at the end.
        const bool switchBefore = core::NSURLRequestWithIgnoreSSL::allowInvalidCert();
        if (post)
            request.startAsyncUrlPost();
        else
            request.startAsyncUrlGet();
        EXPECT_EQ(core::NSURLRequestWithIgnoreSSL::allowInvalidCert(), switchBefore);
        // This returns at once if the recorder still holds an earlier outcome, so callers that
        // reuse it must reset it first. The exception is a test that counts callbacks across two
        // starts on purpose.
        EXPECT_TRUE(waitUntil([&] { return recorder.done(); }, std::chrono::seconds(60)))
            << url.toString().toStdString();
        return recorder;
    }

    // Runs a request that must report one error. The result may still be empty, which means a
    // failure without an error object; callers that expect a code therefore check the optional
    // before reading it.
    std::optional<ZUNOError> failureOf(ZUNOUrlAsync &request, const QUrl &url)
    {
        run(request, url);
        EXPECT_EQ(recorder.errors, 1) << url.toString().toStdString();
        return recorder.error;
    }

    // Static because the certificates outlive the single tests; created in SetUpTestSuite and
    // deleted in TearDownTestSuite.
    static zuno::testing::TestCertificates *s_certificates;
    HttpTestServer server;
    Recorder recorder;
};

zuno::testing::TestCertificates *UrlAsync::s_certificates = nullptr;

TEST_F(UrlAsync, GetsIntoMemoryOverHttpAndHttps)
{
    // One server answers both plain and TLS connections after this, so its request list covers
    // both passes of the loop.
    server.enableTls(s_certificates->selfSignedServer());
    for (const QUrl &url : {server.httpUrl("/doc"), server.httpsUrl("/doc")}) {
        ZUNOUrlAsync request;
        request.setAllowInvalidCert(true);
        request.setPathForDownloadedData(QStringLiteral(""));
        recorder = Recorder();
        run(request, url);
        EXPECT_EQ(recorder.completed, 1) << url.toString().toStdString();
        EXPECT_EQ(recorder.data, "<brenic/>") << url.toString().toStdString();
        EXPECT_EQ(request.currentDownloadedBytes(), 9);
        EXPECT_EQ(request.expectedContentLength(), 9);
    }
    // Requests are listed in the order of the loop: index 0 came over HTTP, index 1 over HTTPS.
    EXPECT_EQ(server.requests().value(0).method, "GET");
    EXPECT_TRUE(server.requests().value(1).secure);
}

TEST_F(UrlAsync, DownloadReplacesWhatIsAtThePathAndClosesTheFile)
{
    const QString outside = root.writeFile(QStringLiteral("outside.txt"), "keep me");
    // Longer than the 9 bytes that replace it: writing over the start without truncating would
    // leave a tail of the old text, which the comparison below would catch.
    const QString existing =
        root.writeFile(QStringLiteral("existing.xml"), "old content, longer than the new");
    // A link that leads to another file. The download must replace the link itself; following it
    // would overwrite outside.txt, whose text is checked at the end.
    const QString link = root.makePath(QStringLiteral("link.xml"));
    ASSERT_TRUE(QFile::link(outside, link));

    for (const QString &path : {existing, link}) {
        ZUNOUrlAsync request;
        request.setPathForDownloadedData(path);
        recorder = Recorder();
        run(request, server.httpUrl("/doc"));
        EXPECT_EQ(recorder.completed, 1) << path.toStdString();
        // With a path set, the body goes to the file and the completion carries no data.
        EXPECT_TRUE(recorder.data.isEmpty());
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(zuno::testing::readFile(path), "<brenic/>");
        // Qt also reports the rights of the current user, which depend on who runs the test, so
        // those bits are masked out. What remains must be 0644: the owner reads and writes, group
        // and others read.
        EXPECT_EQ(QFile::permissions(path) &
                      ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);
        EXPECT_FALSE(openFiles().contains(path)) << path.toStdString();
    }
    EXPECT_EQ(zuno::testing::readFile(outside), "keep me");
}

TEST_F(UrlAsync, AnAnswerTooLargeForMemoryFailsOnceWhileADownloadTakesIt)
{
    // One byte over the limit, the smallest body that must fail.
    HttpTestServer::Exchange large =
        HttpTestServer::answer(QByteArray(zuno::core::ZUNOURLErrors::MaxResponseDataSize + 1, 'x'));
    // A chunked answer announces no length, so the request cannot turn it down from the headers
    // and has to notice the limit while the bytes arrive.
    large.chunked = true;
    large.pieceSize = 1024 * 1024;
    server.setExchange(QStringLiteral("/large"), large);
    ZUNOUrlAsync request;
    const auto error = failureOf(request, server.httpUrl("/large"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSURLErrorDomain");
    // NSURLErrorDataLengthExceedsMaximum.
    EXPECT_EQ(error->code(), -1103);
    EXPECT_EQ(recorder.completed, 0);

    // The same answer sent to a file must arrive whole: the limit is on what is held in memory,
    // not on the size of a transfer.
    const QString path = root.makePath(QStringLiteral("large.bin"));
    ZUNOUrlAsync download;
    download.setPathForDownloadedData(path);
    recorder = Recorder();
    run(download, server.httpUrl("/large"));
    EXPECT_EQ(recorder.completed, 1);
    EXPECT_EQ(QFileInfo(path).size(), zuno::core::ZUNOURLErrors::MaxResponseDataSize + 1);
}

TEST_F(UrlAsync, OutputFileThatCannotBeMadeFailsBeforeSending)
{
    const QString path = root.makePath(QStringLiteral("missing-folder/out.xml"));
    // Makes sure the parent folder is absent, so the output file cannot be created.
    QDir(root.path()).rmdir(QStringLiteral("missing-folder"));
    ZUNOUrlAsync request;
    request.setPathForDownloadedData(path);
    const auto error = failureOf(request, server.httpUrl("/doc"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "ZUNOSoftware/Kesmar");
    EXPECT_EQ(error->code(), 10);
    EXPECT_EQ(error->localizedDescription(), "Unable to initialize output file " + path);
    // The file is prepared before anything goes out, so the server has seen no request. A POST
    // with side effects would otherwise be carried out although its answer had nowhere to go.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UrlAsync, ProgressIsAPercentWithALengthAndMinusOneWithout)
{
    HttpTestServer::Exchange pieces = HttpTestServer::answer(QByteArray(400, 'x'));
    // Four pieces with a pause between them make the body arrive in several reads, so there is
    // more than one progress report to compare.
    pieces.pieceSize = 100;
    pieces.pieceDelayMs = 20;
    server.setExchange(QStringLiteral("/sized"), pieces);
    pieces.chunked = true;
    server.setExchange(QStringLiteral("/chunked"), pieces);

    ZUNOUrlAsync request;
    run(request, server.httpUrl("/sized"));
    ASSERT_GE(recorder.progress.size(), 2);
    // 400 of 400 bytes gives 100.0, and the reports before it may not go down.
    EXPECT_EQ(recorder.progress.last(), 100.0);
    EXPECT_TRUE(std::is_sorted(recorder.progress.cbegin(), recorder.progress.cend()));

    recorder = Recorder();
    run(request, server.httpUrl("/chunked"));
    EXPECT_EQ(recorder.data, QByteArray(400, 'x'));
    // The same request object has just seen a length of 400, so this also shows that the old
    // length does not survive a new start.
    EXPECT_EQ(request.expectedContentLength(), -1);
    ASSERT_GE(recorder.progress.size(), 2);
    for (double percent : recorder.progress)
        EXPECT_EQ(percent, -1.0);
}

TEST_F(UrlAsync, PostSendsTheBodyWithItsTypeAndAddsHeaderFields)
{
    struct Case {
        bool xml;
        QByteArray contentType;
    };
    // With the XML flag the request sets its own type first and the header field is appended after
    // a comma; without it the field stands alone. The fields are thus added to what is there, not
    // put in its place.
    for (const Case &c :
         {Case{true, "application/xml; charset=utf-8,text/x-extra"}, Case{false, "text/x-extra"}}) {
        server.clearRequests();
        ZUNOUrlAsync request;
        request.setBody("<computer/>");
        request.setBodyIsXmlData(c.xml);
        request.headerFields().insert(QStringLiteral("Content-Type"), QStringLiteral("text/x-extra"));
        request.headerFields().insert(QStringLiteral("X-Zuno"), QStringLiteral("1"));
        recorder = Recorder();
        run(request, server.httpUrl("/doc"), true);
        EXPECT_EQ(recorder.completed, 1);
        const HttpTestServer::Request sent = server.requests().value(0);
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.body, "<computer/>");
        EXPECT_EQ(sent.headers.value("content-type"), c.contentType);
        EXPECT_EQ(sent.headers.value("x-zuno"), "1");
    }
}

TEST_F(UrlAsync, BasicCredentialsGoOnceAndOnlyToTheOrigin)
{
    const QByteArray badPage = server::testing::fixtureBytes("bad-credentials.html");
    server.setExchange(QStringLiteral("/basic"), basic("welcome", badPage));
    // A second server has a port of its own and is therefore another origin, which is what the
    // redirect below needs.
    HttpTestServer other;
    other.setExchange(QStringLiteral("/basic"), basic("welcome", "Unauthorized"));
    server.setExchange(QStringLiteral("/away"), HttpTestServer::redirect(other.httpUrl("/basic")));

    struct Case {
        const char *what;
        QString user, password, path;
        int completed;
        QByteArray data;
        // How many requests the server sees, and how many of them carry an Authorization header.
        // The right password gives 2 and 1: the first request goes without credentials, is
        // challenged and is repeated with them. A wrong one also gives 2 and 1, since the second
        // challenge is not answered again. With the user or password missing it stays at 1 and 0.
        int requests;
        int withAuthorization;
    };
    const Case cases[] = {
        {"answered", "admin", "secret", "/basic", 1, "welcome", 2, 1},
        {"password missing: the page of the unanswered challenge", "admin", QString(), "/basic", 0, "", 1, 0},
        {"user missing", QString(), "secret", "/basic", 0, "", 1, 0},
        {"rejected: not sent again", "admin", "wrong", "/basic", 0, "", 2, 1},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        ZUNOUrlAsync request;
        request.setUsername(c.user);
        request.setPassword(c.password);
        recorder = Recorder();
        run(request, server.httpUrl(c.path));
        EXPECT_EQ(recorder.completed, c.completed) << c.what;
        // The failing rows are reported without an error object: the body of the challenge is the
        // bad-credentials page, and that page yields an empty error.
        EXPECT_FALSE(recorder.error) << c.what;
        EXPECT_EQ(recorder.data, c.data) << c.what;
        const auto sent = server.requests();
        EXPECT_EQ(sent.size(), c.requests) << c.what;
        EXPECT_EQ(std::count_if(sent.cbegin(), sent.cend(),
                                [](const auto &r) { return r.headers.contains("authorization"); }),
                  c.withAuthorization)
            << c.what;
    }

    // The credentials are set, but the redirect leads to the other server, which must see one
    // request without them. Its page is plain "Unauthorized" text, not the bad-credentials page,
    // so it reaches the recorder as a completed body.
    ZUNOUrlAsync redirected;
    redirected.setUsername(QStringLiteral("admin"));
    redirected.setPassword(QStringLiteral("secret"));
    recorder = Recorder();
    run(redirected, server.httpUrl("/away"));
    EXPECT_EQ(recorder.data, "Unauthorized");
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests().value(0).headers.contains("authorization"));
}

TEST_F(UrlAsync, ServerPagesAreJudgedByTheirText)
{
    server.setExchange(QStringLiteral("/missing"),
                       HttpTestServer::answer(server::testing::fixtureBytes("status-404.html"), 404));
    server.setExchange(QStringLiteral("/broken"), HttpTestServer::answer("server trouble", 500));

    ZUNOUrlAsync request;
    // The query is there to be dropped: the message below names the address without "?user=admin",
    // so parameters do not end up in texts shown to users.
    const auto notFound = failureOf(request, server.httpUrl("/missing?user=admin"));
    ASSERT_TRUE(notFound);
    EXPECT_EQ(notFound->domain(), "ZUNOSoftware/Kesmar");
    EXPECT_EQ(notFound->localizedDescription(),
              QStringLiteral("The server http://127.0.0.1:%1/missing was unavailable (404 error)")
                  .arg(server.httpUrl("/").port()));

    recorder = Recorder();
    // Comes with an ordinary success status, so only its text marks it as a failure, and the error
    // is empty.
    EXPECT_FALSE(failureOf(request, server.httpUrl("/bad-credentials")));

    recorder = Recorder();
    run(request, server.httpUrl("/broken"));
    EXPECT_EQ(recorder.completed, 1) << "any status is an answer";
    EXPECT_EQ(recorder.data, "server trouble");
}

TEST_F(UrlAsync, BodyTextIsUtf8ElseLatin1)
{
    // C3 A9 is valid UTF-8 for one character, U+00E9. Read as Latin-1 it would become two.
    EXPECT_EQ(ZUNOUrlAsync::convertDataToString("caf\xC3\xA9"), QStringLiteral("caf\u00E9"));
    // A lone E9 starts a UTF-8 sequence that never ends, so the text is not valid UTF-8 and the
    // byte is read as Latin-1, where it is U+00E9 as well.
    EXPECT_EQ(ZUNOUrlAsync::convertDataToString("\xE9"), QStringLiteral("\u00E9"));
    EXPECT_EQ(ZUNOUrlAsync::convertDataToString(""), QStringLiteral(""));
}

TEST_F(UrlAsync, CertificatesAreTrustedPerRequest)
{
    struct Case {
        const char *what;
        // The identity decides what is wrong with the certificate, and trustCa removes the unknown
        // issuer as a cause. So "expired" and "wrong host" trust the CA, which leaves the date or
        // the name as the one reason to refuse.
        zuno::testing::TestIdentity identity;
        bool allowInvalid;
        bool trustCa;
        qint64 code; // 0: accepted
    };
    // The codes are those of NSURLErrorDomain: -1201 for a bad date, -1202 for an untrusted
    // certificate, -1203 for an unknown root. A wrong host name shares -1202 with the self-signed
    // certificate.
    const Case cases[] = {
        {"self-signed refused", s_certificates->selfSignedServer(), false, false, -1202},
        {"self-signed allowed", s_certificates->selfSignedServer(), true, false, 0},
        {"expired", s_certificates->expiredServer(), false, true, -1201},
        {"untrusted issuer", s_certificates->caSignedServer(), false, false, -1203},
        {"wrong host", s_certificates->wrongHostServer(), false, true, -1202},
        {"trusted by the process", s_certificates->caSignedServer(), false, true, 0},
    };
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so the CA is no longer trusted when the next case
        // begins. Without that, "untrusted issuer" would be accepted after "expired".
        std::optional<zuno::testing::ScopedTrustedCa> trust;
        if (c.trustCa)
            trust.emplace(s_certificates->ca());
        HttpTestServer tls;
        tls.enableTls(c.identity);
        tls.setExchange(QStringLiteral("/doc"), HttpTestServer::answer("ok"));
        ZUNOUrlAsync request;
        request.setAllowInvalidCert(c.allowInvalid);
        recorder = Recorder();
        run(request, tls.httpsUrl("/doc"));
        if (c.code == 0) {
            EXPECT_EQ(recorder.data, "ok") << c.what;
            continue;
        }
        ASSERT_TRUE(recorder.error) << c.what;
        EXPECT_EQ(recorder.error->domain(), "NSURLErrorDomain") << c.what;
        EXPECT_EQ(recorder.error->code(), c.code) << c.what;
        EXPECT_TRUE(
            recorder.error->localizedDescription().startsWith("The certificate for this server is invalid"))
            << c.what;
        // The caller uses this to tell a certificate problem from other failures, so each refusal
        // here has to be recognised, whatever its code.
        EXPECT_TRUE(request.isInvalidSsl(*recorder.error)) << c.what;
    }
}

TEST_F(UrlAsync, OneRequestsSettingDoesNotAcceptAnothersCertificate)
{
    server.enableTls(s_certificates->selfSignedServer());
    // Two recorders, because both requests are under way at the same time and the outcomes must
    // not mix.
    Recorder lenient, strict;
    ZUNOUrlAsync allowing, refusing;
    allowing.setAllowInvalidCert(true);
    // Both are started before the event loop turns, so they overlap on the same address. If the
    // lenient setting, or a connection accepted under it, were shared, the strict request would
    // receive the body instead of -1202.
    for (auto [request, delegate] : {std::pair{&allowing, &lenient}, std::pair{&refusing, &strict}}) {
        request->setUrl(server.httpsUrl("/doc"));
        request->setDelegate(delegate);
        request->startAsyncUrlGet();
    }
    ASSERT_TRUE(waitUntil([&] { return lenient.done() && strict.done(); }, std::chrono::seconds(15)));
    EXPECT_EQ(lenient.data, "<brenic/>");
    ASSERT_TRUE(strict.error);
    EXPECT_EQ(strict.error->code(), -1202);
}

TEST_F(UrlAsync, TheProcessSwitchAloneDecidesOnOldSystems)
{
    server.enableTls(s_certificates->selfSignedServer());
    // The version is read from this file under the test's root; 10.5.8 makes isOsx105() true.
    root.writeFile(
        QStringLiteral("etc/zuno/com.zunosoftware.zuno.sw_vers.plist"),
        "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>10.5.8</string></dict></plist>");
    ZUNOUrlAsync::resetOsVersionCacheForTesting();
    ZUNOUrlAsync request;
    // The version is cached for the process, so the cache must be empty before isOsx105() is
    // asked, or the answer could stem from an earlier test.
    ZUNOUrlAsync::resetOsVersionCacheForTesting();
    ASSERT_TRUE(request.isOsx105());
    // Without effect on such a system: the request is refused with -1202 all the same, and the
    // next part succeeds with the process switch on.
    request.setAllowInvalidCert(true);
    ASSERT_TRUE(failureOf(request, server.httpsUrl("/doc")));
    EXPECT_EQ(recorder.error->code(), -1202);

    core::NSURLRequestWithIgnoreSSL::setAllowInvalidCert(true);
    recorder = Recorder();
    run(request, server.httpsUrl("/doc"));
    // Back to false before the test ends, as TearDown checks. run() uses only EXPECT checks, which
    // do not leave the test, so a failed check there does not skip this line.
    core::NSURLRequestWithIgnoreSSL::setAllowInvalidCert(false);
    EXPECT_EQ(recorder.data, "<brenic/>");
}

TEST_F(UrlAsync, TransportFailuresCarryThePlatformCodes)
{
    HttpTestServer::Exchange silent;
    silent.silent = true;
    server.setExchange(QStringLiteral("/silent"), silent);
    HttpTestServer::Exchange cut = HttpTestServer::answer(QByteArray(1000, 'x'));
    // The connection closes after 10 of the 1000 announced bytes, which is a lost connection and
    // not a short but complete answer.
    cut.closeAfter = 10;
    server.setExchange(QStringLiteral("/cut"), cut);
    // Bound but not listening: connections are refused, and no other test can take the port.
    QTcpSocket reserved;
    // Port 0 lets the system choose a free port. The socket must stay alive until the loop is
    // over, since the port is held just as long.
    ASSERT_TRUE(reserved.bind(QHostAddress::LocalHost, 0));

    struct Case {
        const char *what;
        QUrl url;
        qint64 code;
        // Short only where the time-out is the outcome: a busy machine must not reach it first.
        int timeoutMs;
    };
    // -1004 means no connection to the host, -1001 a time-out and -1005 a connection lost on the
    // way.
    const Case cases[] = {
        {"refused", QUrl(QStringLiteral("http://127.0.0.1:%1/doc").arg(reserved.localPort())), -1004, 60000},
        {"silent", server.httpUrl("/silent"), -1001, 300},
        {"closed mid-body", server.httpUrl("/cut"), -1005, 60000},
    };
    for (const Case &c : cases) {
        // Set before the request starts, so that the new limit applies to it.
        ZUNOUrlAsync::setTransferTimeoutForTesting(c.timeoutMs);
        ZUNOUrlAsync request;
        recorder = Recorder();
        const auto error = failureOf(request, c.url);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->domain(), "NSURLErrorDomain") << c.what;
        EXPECT_EQ(error->code(), c.code) << c.what;
        EXPECT_FALSE(request.isInvalidSsl(*error)) << c.what;
    }
}

TEST_F(UrlAsync, ABodyCutShortFailsAsALostConnectionAndKeepsNoFile)
{
    HttpTestServer::Exchange closed = HttpTestServer::answer(QByteArray(1000, 'x'));
    closed.closeAfter = 500;
    server.setExchange(QStringLiteral("/closed"), closed);
    // Whole to Qt: a chunked body that ends before the range it announced.
    HttpTestServer::Exchange shortRange = HttpTestServer::answer(QByteArray(500, 'x'), 206);
    // Announces bytes 0 to 999, that is 1000 bytes, while 500 come. The chunked body ends
    // properly, so the network layer sees no fault and the request itself must compare the count
    // with the range.
    shortRange.headers = {{"Content-Range", "bytes 0-999/1000"}};
    shortRange.chunked = true;
    shortRange.pieceSize = 100;
    server.setExchange(QStringLiteral("/short-range"), shortRange);
    const QString path = root.makePath(QStringLiteral("book.bin"));
    QStringList texts;
    for (const char *served : {"/closed", "/short-range"}) {
        SCOPED_TRACE(served);
        ZUNOUrlAsync request;
        request.setPathForDownloadedData(path);
        recorder = Recorder();
        const auto error = failureOf(request, server.httpUrl(served));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(error->code(), -1005);
        // Kept for the comparison after the loop: the network layer notices the first cut, the
        // request's own count the second, and the user should read the same text for both.
        texts.append(error->localizedDescription());
        EXPECT_EQ(recorder.completed, 0);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(openFiles().contains(path));
    }
    EXPECT_EQ(texts.value(0), texts.value(1)) << "one text, whoever notices the cut";
}

// A part (206) that starts elsewhere than the request asked (its Range, or the start) would be
// taken for what was asked: it fails as a bad answer, whole as it came, and keeps no file.
TEST_F(UrlAsync, APartThatStartsElsewhereThanAskedFailsAndKeepsNoFile)
{
    HttpTestServer::Exchange secondHalf = HttpTestServer::answer(QByteArray(500, 'x'), 206);
    // 500 to 999 is 500 bytes, exactly what the body holds. The length is right, so the start
    // alone can make the answer wrong.
    secondHalf.headers = {{"Content-Range", "bytes 500-999/1000"}};
    server.setExchange(QStringLiteral("/second-half"), secondHalf);
    const QString path = root.makePath(QStringLiteral("book.bin"));
    // The order matters: the case that succeeds comes last because it leaves book.bin at the path,
    // and the failing cases check that nothing is there.
    const struct {
        const char *what;
        QString download;
        QString rangeAsked;
        bool fails;
    } cases[] = {
        {"in memory, from the start", QString(), QString(), true},
        {"a download from the start", path, QString(), true},
        {"a download of another range", path, QStringLiteral("bytes=200-"), true},
        {"a download of that range", path, QStringLiteral("bytes=500-"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ZUNOUrlAsync request;
        request.setPathForDownloadedData(c.download);
        // A null string means that the case sends no Range header, so the answer is expected to
        // start at byte 0.
        if (!c.rangeAsked.isNull())
            request.headerFields().insert(QStringLiteral("Range"), c.rangeAsked);
        recorder = Recorder();
        run(request, server.httpUrl("/second-half"));
        if (!c.fails) {
            EXPECT_EQ(recorder.completed, 1);
            EXPECT_EQ(zuno::testing::readFile(path), QByteArray(500, 'x'));
            continue;
        }
        ASSERT_EQ(recorder.errors, 1);
        ASSERT_TRUE(recorder.error);
        EXPECT_EQ(recorder.error->domain(), "NSURLErrorDomain");
        // NSURLErrorBadServerResponse. The text quotes the range the server sent, so the mismatch
        // can be seen from the message.
        EXPECT_EQ(recorder.error->code(), -1011);
        EXPECT_TRUE(recorder.error->localizedDescription().contains("bytes 500-999/1000"))
            << recorder.error->localizedDescription().toStdString();
        EXPECT_TRUE(recorder.data.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(openFiles().contains(path));
    }
}

// A download file that the disk does not keep fails the transfer at that write, sync or close and
// leaves no short file behind, and an earlier file at the path as it was: a write refused (a full
// disk: a small tmpfs of the test's own), or every write taken and the sync answering that none
// was kept (NFS with the server's disk full: the test kit's failing file system).
TEST_F(UrlAsync, ADownloadTheDiskCannotHoldFailsAndLeavesWhatWasThere)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts file systems");
    const zuno::testing::DisksThatKeepNothing disks(root.path());
    server.setExchange(QStringLiteral("/large"), HttpTestServer::answer(QByteArray(1024 * 1024, 'x')));
    QString skipped;
    // A kind of disk that cannot be set up here is passed over and its reason kept. The others are
    // still tested, and the test is marked as skipped only at the end.
    for (const auto &disk : disks.disks()) {
        if (!disk.unavailable.isEmpty()) {
            skipped = disk.unavailable;
            continue;
        }
        // A null array stands for no earlier file, the other for one that must survive. Each disk
        // goes through both.
        for (const QByteArray &earlier : {QByteArray(), QByteArray("the earlier book")}) {
            SCOPED_TRACE(std::string(disk.what) + (earlier.isNull() ? "" : ", over an earlier file"));
            // The earlier file is removed and written through disk.files, while the request writes
            // through disk.folder. Both lead to the same content, as the read through path below
            // shows, but the set-up must not run into the failure meant for the request.
            QFile::remove(disk.files + QStringLiteral("/book.bin"));
            if (!earlier.isNull()) {
                QFile file(disk.files + QStringLiteral("/book.bin"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
            }
            const QString path = disk.folder + QStringLiteral("/book.bin");
            ZUNOUrlAsync request;
            request.setPathForDownloadedData(path);
            recorder = Recorder();
            const auto error = failureOf(request, server.httpUrl("/large"));
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain(), "NSURLErrorDomain");
            // NSURLErrorCannotWriteToFile. The text ends with the system's reason, the same for
            // both kinds of disk, whether the write or the sync reported it.
            EXPECT_EQ(error->code(), -3003);
            EXPECT_EQ(error->localizedDescription(),
                      QStringLiteral("Unable to write output file %1: No space left on device").arg(path));
            EXPECT_EQ(recorder.completed, 0);
            // Comparing the whole list of names, not just looking for book.bin, also finds a
            // temporary file left under another name.
            EXPECT_EQ(namesIn(disk.files), earlier.isNull() ? QStringList() : QStringList{"book.bin"});
            // With no earlier file both sides are empty. The line above is what tells a missing
            // file from an empty one.
            EXPECT_EQ(zuno::testing::readFile(path), earlier);
            EXPECT_EQ(filesOpenIn(disk.folder), QStringList());
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// However a download ends before its body is whole (the server closes halfway, the object goes
// halfway, a new start halfway), its path holds what it held before: an earlier file as it was,
// or nothing.
TEST_F(UrlAsync, ADownloadCutShortLeavesWhatWasAtItsPath)
{
    HttpTestServer::Exchange closes = HttpTestServer::answer(QByteArray(1000, 'x'));
    closes.closeAfter = 500;
    server.setExchange(QStringLiteral("/closes"), closes);
    HttpTestServer::Exchange stands = HttpTestServer::answer(QByteArray(1000, 'x'));
    // The server sends 500 of 1000 bytes and then keeps the connection open, so the request stays
    // halfway for as long as the test needs to act on it.
    stands.holdAfter = 500;
    server.setExchange(QStringLiteral("/stands"), stands);
    enum class End { ServerCloses, ObjectGoes, NewStart };
    const struct {
        const char *what;
        End end;
    } ends[] = {
        {"the server closes halfway", End::ServerCloses},
        {"the object goes halfway", End::ObjectGoes},
        {"a new start halfway", End::NewStart},
    };
    const QString folder = root.makePath(QStringLiteral("downloads"));
    const QString path = folder + QStringLiteral("/book.bin");
    for (const auto &c : ends) {
        for (const QByteArray &earlier : {QByteArray(), QByteArray("the earlier book")}) {
            SCOPED_TRACE(std::string(c.what) + (earlier.isNull() ? "" : ", over an earlier file"));
            QFile::remove(path);
            if (!earlier.isNull())
                root.writeFile(QStringLiteral("downloads/book.bin"), earlier);
            recorder = Recorder();
            {
                // The inner block sets the life of the request. For ObjectGoes its end is the very
                // event under test; for the other two the checks after the block also cover what
                // the destructor leaves.
                ZUNOUrlAsync request;
                request.setPathForDownloadedData(path);
                request.setDelegate(&recorder);
                request.setUrl(server.httpUrl(c.end == End::ServerCloses ? "/closes" : "/stands"));
                request.startAsyncUrlGet();
                // The second condition is for the server that closes: the request may already have
                // failed by the time this looks, and its byte count need not still read 500.
                ASSERT_TRUE(
                    waitUntil([&] { return request.currentDownloadedBytes() == 500 || recorder.done(); }));
                EXPECT_EQ(zuno::testing::readFile(path), earlier) << "halfway";
                if (c.end != End::ServerCloses) {
                    // The bytes so far are in an open file that no name in the folder leads to. So
                    // the path keeps its old content halfway, and an aborted download needs no
                    // clean-up by name. The closing server is left out because its file may be
                    // closed already.
                    EXPECT_EQ(filesOpenIn(folder).size(), 1) << "halfway, a file without a name";
                }
                if (c.end == End::ServerCloses) {
                    ASSERT_TRUE(waitUntil([&] { return recorder.done(); }));
                    EXPECT_EQ(recorder.errors, 1);
                } else if (c.end == End::NewStart) {
                    // The new start goes into memory, so nothing but the abandoned download could
                    // touch the path.
                    request.setPathForDownloadedData(QString());
                    run(request, server.httpUrl("/doc"));
                    // The recorder was not reset between the starts, so a callback from the first
                    // would show: an error here, or a second completion below.
                    EXPECT_EQ(recorder.errors, 0);
                }
            }
            // Only the new start completes. A request that is destroyed halfway reports neither a
            // completion nor an error.
            EXPECT_EQ(recorder.completed, c.end == End::NewStart ? 1 : 0);
            EXPECT_EQ(zuno::testing::readFile(path), earlier);
            EXPECT_EQ(namesIn(folder), earlier.isNull() ? QStringList() : QStringList{"book.bin"});
            EXPECT_EQ(filesOpenIn(folder), QStringList());
        }
    }
}

TEST_F(UrlAsync, AnAnswerKeptInMemoryMustComeWholeWithinTheTimeOutADownloadNeedNot)
{
    // A byte every 100 ms: never silent for the time-out, and the whole answer would take 10 s.
    zuno::testing::ManualClock clock;
    HttpTestServer::Exchange drip = HttpTestServer::answer(QByteArray(100, 'x'));
    drip.pieceSize = 1;
    drip.pieceDelayMs = 100;
    server.setExchange(QStringLiteral("/drip"), drip);
    constexpr int TimeOutMs = 10'000;
    ZUNOUrlAsync::setTransferTimeoutForTesting(TimeOutMs);

    ZUNOUrlAsync request;
    request.setDelegate(&recorder);
    request.setUrl(server.httpUrl("/drip"));
    request.startAsyncUrlGet();
    ASSERT_TRUE(waitUntil([&] { return !recorder.progress.isEmpty(); })) << "the drip has begun";
    // 9,999 of 10,000 ms: one short of the deadline, so the request must still be running. The
    // next step adds the missing millisecond and must end it, which pins the limit exactly.
    clock.advance(TimeOutMs - 1);
    EXPECT_FALSE(waitUntil([&] { return recorder.done(); }, std::chrono::milliseconds(200)));
    clock.advance(1);
    // A wait of 1000 ms is far shorter than the 10 s the drip would take, so an end within it
    // comes from the deadline and not from the body.
    ASSERT_TRUE(waitUntil([&] { return recorder.done(); }, std::chrono::milliseconds(1000)))
        << "the request ends at its deadline, before the drip does";
    EXPECT_EQ(recorder.completed, 0);
    ASSERT_TRUE(recorder.error);
    EXPECT_EQ(recorder.error->domain(), "NSURLErrorDomain");
    EXPECT_EQ(recorder.error->code(), -1001);
    EXPECT_EQ(recorder.error->localizedDescription(), "The request timed out.");

    HttpTestServer::Exchange shortDrip = HttpTestServer::answer(QByteArray(10, 'y'));
    shortDrip.pieceSize = 1;
    shortDrip.pieceDelayMs = 100;
    server.setExchange(QStringLiteral("/short-drip"), shortDrip);
    const QString path = root.makePath(QStringLiteral("drip.bin"));
    ZUNOUrlAsync download;
    download.setPathForDownloadedData(path);
    recorder = Recorder();
    download.setDelegate(&recorder);
    download.setUrl(server.httpUrl("/short-drip"));
    download.startAsyncUrlGet();
    ASSERT_TRUE(waitUntil([&] { return !recorder.progress.isEmpty(); }));
    // 100 s on the clock, ten times the time-out, while the bytes keep coming. A download has no
    // deadline for the whole, so it still completes with its 10 bytes.
    clock.advance(10 * TimeOutMs);
    ASSERT_TRUE(waitUntil([&] { return recorder.done(); }));
    EXPECT_EQ(recorder.completed, 1);
    EXPECT_EQ(QFileInfo(path).size(), 10);
}

TEST_F(UrlAsync, RestartAbortsTheFirstRequestWithoutACallback)
{
    HttpTestServer::Exchange slow = HttpTestServer::answer("first");
    // Five bytes at 100 ms apiece keep the first answer going for about half a second, long enough
    // for the second start to come in the middle.
    slow.pieceSize = 1;
    slow.pieceDelayMs = 100;
    server.setExchange(QStringLiteral("/slow"), slow);
    ZUNOUrlAsync request;
    request.setDelegate(&recorder);
    request.setUrl(server.httpUrl("/slow"));
    request.startAsyncUrlGet();
    // Waits until the server has the first request, so that the restart aborts one really under
    // way and not one still unsent.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/slow")) == 1; }));
    run(request, server.httpUrl("/doc"));
    // 700 ms is longer than the first answer would need, so its callback would have arrived by
    // now. The recorder was not reset, hence a late one would raise the sum above 1.
    EXPECT_FALSE(
        waitUntil([&] { return recorder.completed + recorder.errors > 1; }, std::chrono::milliseconds(700)));
    EXPECT_EQ(recorder.completed, 1);
    EXPECT_EQ(recorder.data, "<brenic/>");
}

TEST_F(UrlAsync, ChallengesGoToTheApplicationLog)
{
    server.enableTls(s_certificates->selfSignedServer());
    server.setExchange(QStringLiteral("/basic"), basic("welcome", "no"));
    ZUNOUrlAsync request;
    // Lets the self-signed certificate through, so that one request meets both challenges: server
    // trust first, then Basic.
    request.setAllowInvalidCert(true);
    request.setUsername(QStringLiteral("admin"));
    request.setPassword(QStringLiteral("secret"));
    run(request, server.httpsUrl("/basic"));
    EXPECT_EQ(recorder.data, "welcome");
    const QString log = QString::fromUtf8(
        zuno::testing::readFile(root.path() + QStringLiteral("/var/log/zuno/ZUNOApplications.log")));
    EXPECT_TRUE(log.contains("didReceiveAuthenticationChallenge authenticationMethod = "
                             "NSURLAuthenticationMethodServerTrust"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("didReceiveAuthenticationChallenge authenticationMethod = "
                             "NSURLAuthenticationMethodHTTPBasic"))
        << log.toStdString();
    // The log names the method of a challenge; the password used to answer it must not get in.
    EXPECT_FALSE(log.contains("secret"));
}

TEST(UrlAsyncSsl, InvalidCertificateErrorsAreKnownByCodeOrText)
{
    struct Case {
        qint64 code;
        const char *description;
        bool whenStrict, whenLenient;
    };
    // Codes -1012, -1201 and -1205 count whatever the setting, while -1200 and -1206, just
    // outside, do not. For another code the text decides, but only in a strict request and only if
    // it begins with the known phrase: "bad server certificate" counts, "a bad server certificate"
    // does not.
    const Case cases[] = {
        {-1012, "", true, true},
        {-1201, "", true, true},
        {-1205, "", true, true},
        {-1200, "", false, false},
        {-1206, "", false, false},
        {-1, "The certificate for this server is invalid. Whatever", true, false},
        {-1, "bad server certificate", true, false},
        {-1, "a bad server certificate", false, false},
    };
    // One object serves all cases: the setting is read at each call, so switching it between two
    // calls is enough.
    ZUNOUrlAsync request;
    for (const Case &c : cases) {
        const ZUNOError error = ZUNOError::withMessage(NSURLErrorDomain, c.code, c.description);
        request.setAllowInvalidCert(false);
        EXPECT_EQ(request.isInvalidSsl(error), c.whenStrict) << c.code << ' ' << c.description;
        request.setAllowInvalidCert(true);
        EXPECT_EQ(request.isInvalidSsl(error), c.whenLenient) << c.code << ' ' << c.description;
    }
}

TEST(UrlAsyncSsl, AsksTheUserAboutTheServer)
{
    QString shownTitle, shownMessage;
    // Stands in for the user and accepts, keeping both texts. It refers to local variables of this
    // test, so it must be removed before they go out of scope.
    ZUNOUrlAsync::setInvalidSslPrompter([&](const QString &title, const QString &message) {
        shownTitle = title;
        shownMessage = message;
        return true;
    });
    ZUNOUrlAsync request;
    request.setUrl(QUrl(QStringLiteral("https://vrq.example:8443/brenic.zxml?password=x")));
    // The flag tells whether this request has already asked; it is false until
    // checkIfUserAcceptsInvalidSsl() runs.
    EXPECT_FALSE(request.promptedForInvalidSsl());
    EXPECT_TRUE(request.checkIfUserAcceptsInvalidSsl());
    EXPECT_TRUE(request.promptedForInvalidSsl());
    // The address keeps its port and path but loses the query, so parameters such as a password
    // are not shown in the question.
    EXPECT_EQ(shownTitle,
              "Cannot verify the identity of the server at \"https://vrq.example:8443/brenic.zxml\".");
    EXPECT_TRUE(
        shownMessage.startsWith("The certificate for this server is invalid. You might be connecting to a "
                                "server that is pretending to be \"https://vrq.example:8443/brenic.zxml\","));

    // Removes the reference to this test's variables. With no prompter the answer is no, so an
    // invalid certificate is not accepted when nobody can be asked.
    ZUNOUrlAsync::setInvalidSslPrompter(nullptr);
    EXPECT_FALSE(request.checkIfUserAcceptsInvalidSsl()) << "no window to ask in";
}

} // namespace
