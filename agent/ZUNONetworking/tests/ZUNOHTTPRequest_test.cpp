/*
 * Runs real requests against a local HTTP and HTTPS server and checks each outcome from up to
 * three sides: what the request and its delegate report, what the server logged, and which files
 * are left under a temporary root. A test registers an exchange for a path, points a request at it
 * and runs it, mostly synchronously. The server's log grows throughout a test unless it is
 * cleared, so later request counts include earlier runs. Files under the downloads folder likewise
 * carry over from one block of a test to the next, and several blocks rely on that.
 */
#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"
#include "agent/ZUNONetworking/ZUNONetworkingException.h"
#include "agent/ZUNONetworking/tests/NetworkingTestKit.h"
#include "agent/ZUNOURLConnectionCategories/NSURLRequestZUNO.h"
#include "testing/FailingFileSystem.h"
#include "testing/HttpTestServer.h"
#include "testing/ScaledClock.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSslConfiguration>
#include <QThread>
#include <cerrno>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;
using zuno::agent::testkit::RecordingDelegate;
using zuno::testing::HttpTestServer;

namespace {

using Exchange = HttpTestServer::Exchange;

// Byte i is the letter at i modulo 26, so data written at a wrong offset shows up in a comparison.
// Byte 1000, for example, is 'm' (1000 = 38 * 26 + 12), and a resume that restarted the pattern
// there would leave an 'a'.
QByteArray patternBody(qsizetype size)
{
    QByteArray body(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

// The size, 65536 bytes, is repeated as text in the Content-Range headers below ("bytes
// 0-65535/65536"); change them together.
const QByteArray kDownload = patternBody(64 * 1024);

Exchange reply(int status, const QByteArray &body = {})
{
    Exchange exchange;
    exchange.status = status;
    exchange.body = body;
    return exchange;
}

// The password holds a colon and a space on purpose. Basic joins name and password with a colon
// and the name ends at the first one, so "agent:pa:ss word" must still be read as user "agent".
Exchange challenge(HttpTestServer::Challenge kind)
{
    Exchange exchange = reply(200, "welcome");
    exchange.challenge = kind;
    exchange.user = QStringLiteral("agent");
    exchange.password = QStringLiteral("pa:ss word");
    return exchange;
}

// Runs the request and answers the error it raised, or a null error.
ZUNOError runExpectingFailure(ZUNOHTTPRequest &request)
{
    try {
        // Nothing fails here when the run succeeds: the caller has to compare the returned code to
        // notice. An exception that is not a networking one passes through and fails the test by
        // itself.
        request.submitRequest();
    } catch (const ZUNONetworkingException &exception) {
        EXPECT_EQ(exception.name(), "Networking Error");
        // The exception carries only text, so the two are tied together here and the callers can
        // check domain and code on the request's own error.
        EXPECT_EQ(exception.reason(), request.error().localizedDescription());
        return request.error();
    }
    return {};
}

// Gives each test its own server and temporary root, while the certificates are made once for the
// whole suite and shared. The paths below all lie in one downloads folder, so a test can check the
// finished file, its part and the absence of anything else.
class HttpRequestTest : public zuno::testing::TempRootTest {
protected:
    static void SetUpTestSuite() { s_certificates = new zuno::testing::TestCertificates; }
    static void TearDownTestSuite()
    {
        delete s_certificates;
        s_certificates = nullptr;
    }
    void SetUp() override
    {
        // A run that allows invalid certificates leaves this static switch on, so it is turned off
        // both before and after each test; otherwise the result of a trust test would depend on
        // what ran earlier.
        NSURLRequestZUNO::setAllowInvalidCert(false);
        server.setExchange(QStringLiteral("/download"), [] {
            Exchange exchange = reply(200, kDownload);
            // With this set the server acts on a Range header, which the resume tests need. An
            // exchange without it, such as "/whole" below, sends its full body with status 200
            // whatever range was asked.
            exchange.honourRange = true;
            return exchange;
        }());
    }
    void TearDown() override { NSURLRequestZUNO::setAllowInvalidCert(false); }

    QString downloadPath() const { return root.path() + QStringLiteral("/downloads/file.bin"); }
    QString partPath() const { return downloadPath() + QStringLiteral(".part"); }
    // The part of an earlier run, as it left it.
    void writePart(const QByteArray &content) const
    {
        root.writeFile(QStringLiteral("downloads/file.bin.part"), content);
    }
    QStringList downloadsFolder() const
    {
        // Hidden entries are listed too, so comparing with "file.bin" alone proves that neither a
        // part nor a temporary file stayed behind. A folder that does not exist gives an empty
        // list.
        return QDir(root.path() + QStringLiteral("/downloads"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static inline zuno::testing::TestCertificates *s_certificates = nullptr;
    HttpTestServer server;
};

} // namespace

// One request object serves for two runs, so the second also shows that the state of the first
// (status 200, not errored) is replaced rather than kept.
TEST_F(HttpRequestTest, GetAndStatusFailures)
{
    server.setExchange(QStringLiteral("/hello"), reply(200, "hello"));
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/hello")));
    const ZUNOHTTPResponse response = request.submitRequest();
    EXPECT_EQ(response.responseCode(), 200);
    EXPECT_EQ(response.responseData(), "hello");
    EXPECT_EQ(response.bytesDownloaded(), 5u);
    EXPECT_EQ(response.bytesUploaded(), 0u);
    EXPECT_EQ(response.totalBytes(), 5u);
    EXPECT_TRUE(request.isCompleted());
    EXPECT_FALSE(request.errored());
    EXPECT_EQ(request.timeoutInterval(), 60.0);

    request.setUrl(server.httpUrl(QStringLiteral("/missing")));
    const ZUNOError error = runExpectingFailure(request);
    EXPECT_EQ(error.domain(), "");
    // A status failure has the status itself as its code, unlike the negative codes under
    // NSURLErrorDomain that a failed connection gives.
    EXPECT_EQ(error.code(), 404);
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Connection failure: \"")));
    EXPECT_EQ(request.httpResponse().responseCode(), 404);
    EXPECT_TRUE(request.errored());
}

// Checks when the credentials leave the client: with the first request over https, but over plain
// http only once the server has asked. A wrong password is tried against one challenge and then
// given up, hence two requests and not an endless exchange.
TEST_F(HttpRequestTest, BasicHeaderAndChallenges)
{
    using Challenge = HttpTestServer::Challenge;
    // Plain http stays available beside TLS, so the table can use the same paths over both.
    server.enableTls(s_certificates->selfSignedServer());
    server.setExchange(QStringLiteral("/basic"), challenge(Challenge::Basic));
    server.setExchange(QStringLiteral("/digest"), challenge(Challenge::Digest));
    server.setExchange(QStringLiteral("/open"), reply(200, "open"));
    const QString password = QStringLiteral("pa:ss word");
    // The exact header expected, encoded here independently of the client; the digest and
    // wrong-password rows can give only the scheme name as a prefix.
    const QByteArray basic = "Basic " + QStringLiteral("agent:pa:ss word").toUtf8().toBase64();
    const struct {
        const char *name;
        bool secure;
        const char *path;
        QString user;
        QString password;
        int status;
        // Counts what reached the server: 1 when no challenge is answered, 2 when one is.
        int requests;
        // The Authorization header of the first and of the last request ("" for none).
        QByteArray first;
        QByteArray last;
    } cases[] = {
        {"https sends it before a challenge", true, "/basic", "agent", password, 200, 1, basic, basic},
        {"http only answers a challenge", false, "/basic", "agent", password, 200, 2, "", basic},
        {"http without a challenge sends none", false, "/open", "agent", password, 200, 1, "", ""},
        {"no name sends none", true, "/basic", "", password, 401, 1, "", ""},
        {"no password sends none", false, "/basic", "agent", QString(), 401, 1, "", ""},
        {"digest", false, "/digest", "agent", password, 200, 2, "", "Digest"},
        {"wrong password: two requests, then 401", false, "/basic", "agent", "wrong", 401, 2, "", "Basic"},
        {"wrong password over https", true, "/basic", "agent", "wrong", 401, 2, "Basic", "Basic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, first() below would be a request of an earlier row.
        server.clearRequests();
        const QString path = QString::fromUtf8(c.path);
        ZUNOHTTPRequest request(c.secure ? server.httpsUrl(path) : server.httpUrl(path));
        request.setAllowInvalidCert(true);
        request.setUsername(c.user);
        request.setPassword(c.password);
        if (c.status == 200)
            EXPECT_EQ(request.submitRequest().responseCode(), 200);
        else
            EXPECT_EQ(runExpectingFailure(request).code(), c.status);
        const auto requests = server.requests();
        // Must be an assertion that stops the test, as first() and last() below need a list that
        // is not empty.
        ASSERT_EQ(requests.size(), c.requests);
        // Every string starts with an empty prefix, so this line proves nothing for rows that
        // expect no header; the check for the header's presence on the next line covers them.
        EXPECT_TRUE(requests.first().headers.value("authorization").startsWith(c.first));
        EXPECT_EQ(requests.first().headers.contains("authorization"), !c.first.isEmpty());
        EXPECT_TRUE(requests.last().headers.value("authorization").startsWith(c.last));
        EXPECT_EQ(requests.last().headers.contains("authorization"), !c.last.isEmpty());
    }
}

// Follows one request from an XML POST through reset() to a plain GET, then streams a file with a
// second request. The server's copy of method, headers and body is the evidence in each case.
TEST_F(HttpRequestTest, PostBodyResetAndFileUpload)
{
    server.setExchange(QStringLiteral("/post"), reply(200, "done"));
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/post")), "<a>&amp;</a>");
    request.addHeaderValue(QStringLiteral("first"), QStringLiteral("X-Extra"));
    request.addHeaderValue(QStringLiteral("second"), QStringLiteral("X-Extra"));
    EXPECT_EQ(request.headerValues().value(QStringLiteral("X-Extra")), "second");
    // The body is 12 bytes long: 3 for the opening tag, 5 for the entity and 4 for the closing
    // tag.
    EXPECT_EQ(request.submitRequest().bytesUploaded(), 12u);
    HttpTestServer::Request seen = server.requests().last();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "<a>&amp;</a>");
    EXPECT_EQ(seen.headers.value("content-type"), "application/xml; charset=utf-8");
    EXPECT_EQ(seen.headers.value("x-extra"), "second");

    request.reset();
    EXPECT_EQ(request.url(), server.httpUrl(QStringLiteral("/post")));
    // The same object runs again after the reset; a body, content type or extra header that
    // survived would appear in what the server saw.
    request.submitRequest();
    seen = server.requests().last();
    EXPECT_EQ(seen.method, "GET");
    EXPECT_FALSE(seen.headers.contains("content-type"));
    EXPECT_FALSE(seen.headers.contains("x-extra"));

    // The tail looks like the start of a multipart boundary and begins with a zero byte, so any
    // text handling or form encoding on the way would change it. The length 6 is given because the
    // constructor would otherwise stop at that zero. The file has 204800 + 6 = 204806 bytes.
    const QByteArray upload = patternBody(200 * 1024) + QByteArray("\0\r\n--x", 6);
    const QString uploadPath = root.writeFile(QStringLiteral("upload.bin"), upload);
    RecordingDelegate delegate;
    ZUNOHTTPRequest fileRequest(server.httpUrl(QStringLiteral("/post")));
    fileRequest.setDelegate(&delegate);
    fileRequest.setPostFilePath(uploadPath);
    // Known as soon as the path is set, before any run.
    EXPECT_EQ(fileRequest.expectedContentLength(), static_cast<quint64>(upload.size()));
    // Only an in-memory body counts here, so a streamed file gives 0; currentUploadBytes() below
    // carries its 204806 bytes.
    EXPECT_EQ(fileRequest.submitRequest().bytesUploaded(), 0u);
    seen = server.requests().last();
    EXPECT_EQ(seen.body, upload);
    EXPECT_EQ(seen.headers.value("content-length"), QByteArray::number(upload.size()));
    EXPECT_EQ(seen.headers.value("content-type"), "multipart/form-data; charset=utf-8");
    EXPECT_EQ(fileRequest.currentUploadBytes(), static_cast<quint64>(upload.size()));
    ASSERT_FALSE(delegate.progress.isEmpty());
    // Looks anywhere in the list, since the chunks of the answer report their percentages to the
    // same delegate after those of the upload.
    EXPECT_TRUE(delegate.progress.contains(100.0));
    EXPECT_EQ(delegate.completions, 1);
}

// Covers three downloads to one path: a fresh one, a resume that the server honours with 206, and
// a resume that it answers with the whole file. Each has to end with exactly the full pattern at
// the path.
TEST_F(HttpRequestTest, DownloadsAndResumes)
{
    RecordingDelegate delegate;
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/download")));
    request.setDelegate(&delegate);
    request.setDownloadFilePath(downloadPath());
    EXPECT_EQ(request.partialDownloadPath(), partPath());
    ZUNOHTTPResponse response = request.submitRequest();
    EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload);
    EXPECT_EQ(response.bytesDownloaded(), static_cast<quint64>(kDownload.size()));
    EXPECT_TRUE(response.responseData().isEmpty());
    EXPECT_EQ(delegate.progress.last(), 100.0);
    // The part has taken the final name, so nothing else may be left in the folder.
    EXPECT_EQ(downloadsFolder(), QStringList{"file.bin"});

    // 206: the rest is appended to what the part holds, and the whole replaces the file.
    writePart(kDownload.left(1000));
    // Different content at the path makes sure that the comparison below sees the new file and not
    // the result of the first run.
    root.writeFile(QStringLiteral("downloads/file.bin"), "an earlier download");
    // The delegate is reused, so the list is emptied to make first() below belong to the resumed
    // run.
    delegate.progress.clear();
    // Must equal the size of the part: the server sends bytes 1000 to 65535, and these 64536 bytes
    // complete the file only behind the first 1000.
    request.setResumeFromLocation(1000);
    response = request.submitRequest();
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=1000-");
    EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload);
    EXPECT_EQ(downloadsFolder(), QStringList{"file.bin"});
    // Counts the whole file, 1000 + 64536 = 65536, and not just the bytes of this answer.
    EXPECT_EQ(request.expectedContentLength(), static_cast<quint64>(kDownload.size()));
    EXPECT_EQ(response.bytesDownloaded(), static_cast<quint64>(kDownload.size()));
    ASSERT_FALSE(delegate.progress.isEmpty());
    // 1000 of 65536 bytes are about 1.53 percent. The first report follows at least one new byte,
    // so it must lie above that, as progress is counted from the start of the file.
    EXPECT_GT(delegate.progress.first(), 1000.0 * 100.0 / kDownload.size());
    EXPECT_EQ(delegate.progress.last(), 100.0);

    // 200 for a range: the part is written from its start.
    server.setExchange(QStringLiteral("/whole"), reply(200, kDownload));
    // Filler that differs from the pattern nearly everywhere, so a body appended to it, or a start
    // left standing, would show.
    writePart(QByteArray(1000, 'z'));
    ZUNOHTTPRequest whole(server.httpUrl(QStringLiteral("/whole")));
    whole.setDownloadFilePath(downloadPath());
    whole.setResumeFromLocation(1000);
    whole.submitRequest();
    // The run itself sets the offset back to 0 once the server has answered with the whole file.
    EXPECT_EQ(whole.resumeFromLocation(), 0);
    EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload);
}

// Tells apart who fetches again after a 416: submitRequest() with a download does so once,
// submitRequestWithout416Check() does not, and neither does a request that keeps its answer in
// memory.
TEST_F(HttpRequestTest, RangeNotSatisfiable)
{
    // Beyond the end: refused, then fetched whole from the start.
    writePart(kDownload + "extra");
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/download")));
    request.setDownloadFilePath(downloadPath());
    // The part has 65541 bytes, so the range starts past the last byte, 65535, and cannot be met.
    request.setResumeFromLocation(kDownload.size() + 5);
    request.submitRequest();
    EXPECT_EQ(server.requestCount(QStringLiteral("/download")), 2);
    EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload);

    // Answers 416 even without a range, so the second attempt fails as well and must end the run
    // instead of starting a third.
    Exchange refused = reply(416);
    refused.headers = {{"Content-Range", "bytes */65536"}};
    server.setExchange(QStringLiteral("/refused"), refused);
    writePart("partial");
    ZUNOHTTPRequest twice(server.httpUrl(QStringLiteral("/refused")));
    twice.setDownloadFilePath(downloadPath());
    twice.setResumeFromLocation(7);
    EXPECT_THROW(twice.submitRequest(), ZUNONetworkingExceptionRangeNotSatisfiable);
    EXPECT_EQ(server.requestCount(QStringLiteral("/refused")), 2);
    EXPECT_FALSE(server.requests().last().headers.contains("range"));
    // The second attempt started the part afresh and received nothing for it, so the 7 old bytes
    // are gone and the empty file is removed.
    EXPECT_FALSE(QFile::exists(partPath()));
    // Still the file that the first block of this test downloaded.
    EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload) << "the earlier download stays";

    writePart("partial");
    ZUNOHTTPRequest once(server.httpUrl(QStringLiteral("/refused")));
    once.setDownloadFilePath(downloadPath());
    once.setResumeFromLocation(7);
    EXPECT_THROW(once.submitRequestWithout416Check(), ZUNONetworkingExceptionRangeNotSatisfiable);
    // Counts go on from the block above: 2 + 1 = 3, a single attempt. The part was not restarted
    // either, so its 7 bytes are still there.
    EXPECT_EQ(server.requestCount(QStringLiteral("/refused")), 3);
    EXPECT_EQ(zuno::testing::readFile(partPath()), "partial");

    ZUNOHTTPRequest inMemory(server.httpUrl(QStringLiteral("/refused")));
    EXPECT_THROW(inMemory.submitRequest(), ZUNONetworkingExceptionRangeNotSatisfiable);
    // One more request, not two: without a download file there is nothing to start again.
    EXPECT_EQ(server.requestCount(QStringLiteral("/refused")), 4);
}

// Goes through the ways a download can end early and what each leaves on disk. The blocks build on
// each other: the part left by the cut run is the one that the next block resumes.
TEST_F(HttpRequestTest, FailedDownloadsAndUnopenableFile)
{
    Exchange cut = reply(200, kDownload);
    // The connection closes after 1000 of the 65536 bytes.
    cut.closeAfter = 1000;
    server.setExchange(QStringLiteral("/cut"), cut);
    ZUNOHTTPRequest partial(server.httpUrl(QStringLiteral("/cut")));
    partial.setDownloadFilePath(downloadPath());
    EXPECT_EQ(runExpectingFailure(partial).code(), -1005);
    EXPECT_EQ(zuno::testing::readFile(partPath()), kDownload.left(1000));
    EXPECT_FALSE(QFile::exists(downloadPath()));
    EXPECT_EQ(partial.httpResponse().bytesDownloaded(), 1000u);

    // Whole to Qt, a chunked answer that ends before the range it announced: the part kept
    // before the resume and what came stay for another resume.
    Exchange shortRange = reply(206, kDownload.mid(1000, 1000));
    // Promises bytes 1000 to 65535 while the body stops at byte 1999. As a chunked answer has no
    // Content-Length, only this header reveals that 63536 bytes are lacking.
    shortRange.headers = {{"Content-Range", "bytes 1000-65535/65536"}};
    shortRange.chunked = true;
    shortRange.pieceSize = 500;
    server.setExchange(QStringLiteral("/short-range"), shortRange);
    ZUNOHTTPRequest resumed(server.httpUrl(QStringLiteral("/short-range")));
    resumed.setDownloadFilePath(downloadPath());
    // Matches the 1000 bytes that "/cut" left in the part; no new part is written here.
    resumed.setResumeFromLocation(1000);
    const ZUNOError lost = runExpectingFailure(resumed);
    EXPECT_EQ(lost.code(), -1005);
    EXPECT_EQ(lost.localizedDescription(), partial.error().localizedDescription()) << "as Qt reports a cut";
    EXPECT_EQ(zuno::testing::readFile(partPath()), kDownload.left(2000));
    // The offset counts too: 1000 kept and 1000 received.
    EXPECT_EQ(resumed.httpResponse().bytesDownloaded(), 2000u);

    ZUNOHTTPRequest missing(server.httpUrl(QStringLiteral("/missing")));
    missing.setDownloadFilePath(downloadPath());
    EXPECT_EQ(runExpectingFailure(missing).code(), 404);
    // Starting from offset 0 drops the 2000 bytes of the block before, and the refused run adds
    // none, so neither a part nor a file may be there.
    EXPECT_EQ(downloadsFolder(), QStringList()) << "an empty part goes";

    // A path beneath a regular file cannot be opened by any user, root included, which a folder
    // without write permission would not ensure.
    const QString blocker = root.writeFile(QStringLiteral("blocker"), "a file, not a folder");
    ZUNOHTTPRequest unopenable(server.httpUrl(QStringLiteral("/download")));
    unopenable.setDownloadFilePath(blocker + QStringLiteral("/file.bin"));
    // The networking exception derives from ZUNOException, so its handler has to come first; in
    // the other order the general handler would take both and hide the difference being tested.
    try {
        unopenable.submitRequest();
        ADD_FAILURE() << "no exception";
    } catch (const ZUNONetworkingException &) {
        ADD_FAILURE() << "a networking exception";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "URL Download Error");
        EXPECT_EQ(exception.reason(),
                  QStringLiteral("Unable to initialize output file %1/file.bin").arg(blocker));
    }
}

// A resume answered with a part that starts elsewhere than asked would write it where it does not
// belong: the run fails as a bad answer and the part stays as it was for another resume.
TEST_F(HttpRequestTest, APartThatStartsElsewhereThanAskedFailsAndLeavesTheFile)
{
    // The request asks for bytes from 1000 on, but this answer starts at 0. Appended to the part,
    // it would make a file of 66536 bytes with its first 1000 bytes doubled.
    Exchange fromStart = reply(206, kDownload);
    fromStart.headers = {{"Content-Range", "bytes 0-65535/65536"}};
    server.setExchange(QStringLiteral("/from-start"), fromStart);
    writePart(kDownload.left(1000));
    ZUNOHTTPRequest resumed(server.httpUrl(QStringLiteral("/from-start")));
    resumed.setDownloadFilePath(downloadPath());
    resumed.setResumeFromLocation(1000);
    const ZUNOError error = runExpectingFailure(resumed);
    EXPECT_EQ(error.domain(), "NSURLErrorDomain");
    EXPECT_EQ(error.code(), -1011);
    // The message has to quote the range that the server sent.
    EXPECT_TRUE(error.localizedDescription().contains("bytes 0-65535/65536"))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=1000-");
    // Unchanged to the byte, so the offset of 1000 remains right for another attempt.
    EXPECT_EQ(zuno::testing::readFile(partPath()), kDownload.left(1000));
    EXPECT_FALSE(QFile::exists(downloadPath()));
}

// A run that ends before the body is whole (the server closes halfway, the request goes halfway)
// keeps what arrived in its part, beside the download path, which holds what it held before; a
// later run resumes from the part and the whole takes the path.
TEST_F(HttpRequestTest, ADownloadCutShortKeepsItsPartAndLeavesThePathAsItWas)
{
    Exchange closes = reply(200, kDownload);
    closes.closeAfter = kDownload.size() / 2;
    server.setExchange(QStringLiteral("/closes"), closes);
    Exchange stands = reply(200, kDownload);
    // Sends 32768 bytes and then keeps the connection open, so the run is still under way when its
    // request is destroyed.
    stands.holdAfter = kDownload.size() / 2;
    server.setExchange(QStringLiteral("/stands"), stands);
    // Four rounds: each way of ending early, once with nothing at the path and once with an
    // earlier download there.
    for (const bool requestGoes : {false, true}) {
        for (const QByteArray &earlier : {QByteArray(), QByteArray("an earlier download")}) {
            SCOPED_TRACE(std::string(requestGoes ? "the request goes halfway" : "the server closes halfway") +
                         (earlier.isNull() ? "" : ", over an earlier download"));
            // Every round ends with a finished file at the path, which must not pass for the
            // earlier download of the next.
            QDir(root.path() + QStringLiteral("/downloads")).removeRecursively();
            if (!earlier.isNull())
                root.writeFile(QStringLiteral("downloads/file.bin"), earlier);
            if (requestGoes) {
                // Owned by this block alone, so the request is destroyed in the middle of its run
                // when the block ends, and what it received has to be on disk by then.
                auto request = ZUNOHTTPRequest::requestWithUrl(server.httpUrl(QStringLiteral("/stands")));
                request->setDownloadFilePath(downloadPath());
                request->asyncSubmitRequest();
                // Waits for all the bytes that will come; leaving the block sooner would give a
                // part of unpredictable size.
                ASSERT_TRUE(zuno::testing::waitUntil(
                    [&] { return request->currentDownloadedBytes() == quint64(kDownload.size() / 2); }));
            } else {
                ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/closes")));
                request.setDownloadFilePath(downloadPath());
                EXPECT_EQ(runExpectingFailure(request).code(), -1005);
            }
            // A null and an empty QByteArray compare equal, so in the rounds without an earlier
            // download this asks only that nothing can be read from the path.
            EXPECT_EQ(zuno::testing::readFile(downloadPath()), earlier);
            EXPECT_EQ(zuno::testing::readFile(partPath()), kDownload.left(kDownload.size() / 2));

            ZUNOHTTPRequest resumed(server.httpUrl(QStringLiteral("/download")));
            resumed.setDownloadFilePath(downloadPath());
            // Takes the offset from the file as a caller would: 32768 bytes, so the resumed run
            // fetches the other half.
            resumed.setResumeFromLocation(QFileInfo(partPath()).size());
            resumed.submitRequest();
            EXPECT_EQ(zuno::testing::readFile(downloadPath()), kDownload);
            EXPECT_EQ(downloadsFolder(), QStringList{"file.bin"});
        }
    }
}

// A download file that the disk does not keep fails the run at that write, sync or close: a write
// refused (a full disk: a small tmpfs of the test's own), or every write taken and the sync
// answering that none was kept (NFS with the server's disk full: the test kit's failing file
// system). The part goes, what it held before a resume with it, as it holds no part to resume
// from; an earlier download at the path stays as it was.
TEST_F(HttpRequestTest, ADownloadTheDiskCannotHoldFailsAndLeavesWhatWasThere)
{
    ZUNO_SKIP_UNLESS_ROOT("mounts file systems");
    const zuno::testing::DisksThatKeepNothing disks(root.path());
    Exchange large = reply(200, patternBody(1024 * 1024));
    large.honourRange = true;
    server.setExchange(QStringLiteral("/large"), large);
    QString skipped;
    // An unavailable disk does not end the test; its reason is kept for the end, and the remaining
    // disks are still tried.
    for (const auto &disk : disks.disks()) {
        if (!disk.unavailable.isEmpty()) {
            skipped = disk.unavailable;
            continue;
        }
        // The request writes through one folder while the test prepares and lists files through
        // the other; both lead to the same files, as the last check reads through the request's
        // path what was written through the other.
        const QString path = disk.folder + QStringLiteral("/file.bin");
        for (const qint64 resumeFrom : {0, 1000}) {
            SCOPED_TRACE(std::string(disk.what) + ", from " + std::to_string(resumeFrom));
            QFile earlier(disk.files + QStringLiteral("/file.bin"));
            // 19 is the length of the text, so the test stops here if the earlier download was not
            // fully accepted.
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("an earlier download") == 19);
            earlier.close();
            if (resumeFrom > 0) {
                // Declared in this inner block so that the file is closed, and its 1000 bytes
                // flushed, before the request opens it.
                QFile part(disk.files + QStringLiteral("/file.bin.part"));
                ASSERT_TRUE(part.open(QIODevice::WriteOnly));
                part.write(large.body.left(resumeFrom));
            }
            ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/large")));
            request.setDownloadFilePath(path);
            request.setResumeFromLocation(resumeFrom);
            const ZUNOError error = runExpectingFailure(request);
            EXPECT_EQ(error.domain(), "NSURLErrorDomain");
            EXPECT_EQ(error.code(), -3003);
            EXPECT_EQ(error.localizedDescription(),
                      QStringLiteral(
                          "Connection failure: \"Unable to write output file %1: No space left on device\"")
                          .arg(path));
            // Holds for both offsets: the part is gone even when it had 1000 bytes before the run,
            // unlike after a lost connection, where it is kept.
            EXPECT_EQ(QDir(disk.files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{"file.bin"});
            EXPECT_EQ(zuno::testing::readFile(path), "an earlier download");
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}

// Each row fails before any HTTP status arrives, so the code must come from the kind of connection
// failure and the response code stays 0.
TEST_F(HttpRequestTest, ConnectionFailuresMapToPlatformCodes)
{
    Exchange silent;
    silent.silent = true;
    server.setExchange(QStringLiteral("/silent"), silent);
    const struct {
        const char *name;
        QUrl url;
        double timeout;
        qint64 code;
    } cases[] = {
        {"time-out", server.httpUrl(QStringLiteral("/silent")), 1.0, -1001},
        {"closed port", QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(HttpTestServer::closedPort())), 5.0,
         -1004},
        // A host that no resolver can find; an empty name fails the lookup without asking any
        // name server, so the test stays on this machine.
        {"unknown host", QUrl(QStringLiteral("http:///nowhere")), 5.0, -1003},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ZUNOHTTPRequest request(c.url);
        request.setTimeout(c.timeout);
        QElapsedTimer clock;
        clock.start();
        const ZUNOError error = runExpectingFailure(request);
        EXPECT_EQ(error.domain(), "NSURLErrorDomain");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(request.httpResponse().responseCode(), 0);
        // A generous limit in milliseconds, four times the longest time-out in the table; it
        // catches a run that hangs and does not measure the time-out itself.
        EXPECT_LT(clock.elapsed(), 20000);
    }
    ZUNOHTTPRequest untouched(server.httpUrl(QStringLiteral("/download")));
    untouched.setTimeout(0);
    untouched.submitRequest();
    // A time-out of 0 does not replace the exchange's own interval, which stays at 60 seconds.
    EXPECT_EQ(untouched.timeoutInterval(), 60.0);
}

// Three requests meet the same self-signed server, and only the one that allows it gets an answer.
// The last part shows that the decision belongs to the request and not to the shared switch.
TEST_F(HttpRequestTest, ServerTrustIsDecidedPerRequest)
{
    server.enableTls(s_certificates->selfSignedServer());
    server.setExchange(QStringLiteral("/secure"), reply(200, "secure"));
    ZUNOHTTPRequest refused(server.httpsUrl(QStringLiteral("/secure")));
    EXPECT_EQ(runExpectingFailure(refused).code(), -1202);
    // The handshake failed and no HTTP answer came; 403 is the status the client itself reports
    // for a refused certificate.
    EXPECT_EQ(refused.httpResponse().responseCode(), 403);

    ZUNOHTTPRequest accepted(server.httpsUrl(QStringLiteral("/secure")));
    accepted.setAllowInvalidCert(true);
    EXPECT_EQ(accepted.submitRequest().responseData(), "secure");
    // The switch stays on after the run and names no host: example.org took no part in it. The
    // thread below relies on finding it that way.
    EXPECT_TRUE(NSURLRequestZUNO::allowInvalidCert());
    EXPECT_TRUE(NSURLRequestZUNO::allowsAnyHTTPSCertificateForHost(QStringLiteral("example.org")));

    // A request on another thread that does not allow it is refused, even while the switch
    // is on: another request turns it on after this one was prepared.
    struct SwitchOn : RecordingDelegate {
        // An https run asks for the credential just before it starts, which makes this callback
        // the moment to turn the switch on between the request's preparation and its handshake.
        std::optional<ZUNOURLCredential> credentialNeededForServerRequest(ZUNOHTTPRequest &,
                                                                          const QString &) override
        {
            NSURLRequestZUNO::setAllowInvalidCert(true);
            return std::nullopt;
        }
    } switchOn;
    qint64 otherCode = 0;
    // The request is made, run and destroyed inside the thread function, as a request belongs to
    // the thread that runs it.
    std::unique_ptr<QThread> other(QThread::create([&] {
        ZUNOHTTPRequest request(server.httpsUrl(QStringLiteral("/secure")));
        // The delegate is asked for a credential only when an address is set; without this line
        // the switch would not be turned on during the run.
        request.setVrqAddressForCredential(QStringLiteral("vrq"));
        request.setDelegate(&switchOn);
        // An exception must not leave the thread function, and the code wanted is on the request
        // anyway.
        try {
            request.submitRequestWithout416Check();
        } catch (const ZUNONetworkingException &) {
        }
        otherCode = request.error().code();
    }));
    other->start();
    // Only after the thread has finished may otherCode be read here, as it is written over there
    // without a lock.
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return other->isFinished(); }, std::chrono::seconds(20)));
    EXPECT_EQ(otherCode, -1202);
    EXPECT_TRUE(NSURLRequestZUNO::allowInvalidCert());
}

// The counterpart to allowing invalid certificates: here the chain leads to a known authority, so
// the request succeeds without any permission.
TEST_F(HttpRequestTest, ServerSignedByATrustedCa)
{
    server.enableTls(s_certificates->caSignedServer());
    server.setExchange(QStringLiteral("/secure"), reply(200, "trusted"));
    const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
    QSslConfiguration withCa = previous;
    withCa.addCaCertificate(s_certificates->ca());
    // The default configuration is shared by the whole process and must be in place before the run
    // builds its connection.
    QSslConfiguration::setDefaultConfiguration(withCa);
    ZUNOHTTPRequest request(server.httpsUrl(QStringLiteral("/secure")));
    const QByteArray body = request.submitRequest().responseData();
    // Put back before the checks, so the added authority does not reach other tests.
    QSslConfiguration::setDefaultConfiguration(previous);
    EXPECT_EQ(body, "trusted");
    EXPECT_FALSE(NSURLRequestZUNO::allowInvalidCert());
}

// The server demands a client certificate, so the same request fails while the delegate has none
// and succeeds once it does.
TEST_F(HttpRequestTest, ClientCertificateFromTheDelegate)
{
    server.enableTls(s_certificates->caSignedServer(), s_certificates->ca());
    server.setExchange(QStringLiteral("/mutual"), reply(200, "mutual"));
    RecordingDelegate delegate;
    ZUNOHTTPRequest request(server.httpsUrl(QStringLiteral("/mutual")));
    request.setAllowInvalidCert(true);
    request.setDelegate(&delegate);
    request.setVrqAddressForCredential(QStringLiteral("vrq.example.org"));
    // Only the sign is checked: the connection has to fail, rather than end with an HTTP status,
    // which would be positive.
    EXPECT_LT(runExpectingFailure(request).code(), 0);
    EXPECT_EQ(delegate.askedFor, "vrq.example.org");

    const zuno::testing::TestIdentity client = s_certificates->client();
    // The delegate is asked again on each run, so filling in the identity is enough; the request
    // needs no other change.
    delegate.identity = ZUNOURLCredential::withIdentity(client.certificate, client.key);
    EXPECT_EQ(request.submitRequest().responseData(), "mutual");
}

TEST_F(HttpRequestTest, AsyncRunReportsProgressAndCompletesOnce)
{
    Exchange slow = reply(200, patternBody(16 * 1024));
    // Four pieces of 4096 bytes, 20 ms apart, so that progress can be reported more than once.
    slow.pieceSize = 4096;
    slow.pieceDelayMs = 20;
    server.setExchange(QStringLiteral("/slow"), slow);
    RecordingDelegate delegate;
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/slow")));
    request.setDelegate(&delegate);
    request.asyncSubmitRequest();
    // The caller's event loop drives the run and has not turned since the call, so the run cannot
    // have ended yet.
    EXPECT_FALSE(request.isCompleted());
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return request.isCompleted(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(request.errored());
    EXPECT_EQ(request.httpResponse().responseData().size(), 16 * 1024);
    // Two and not four, as neighbouring pieces may arrive together and be reported as one.
    EXPECT_GE(delegate.progress.size(), 2);
    EXPECT_EQ(delegate.progress.last(), 100.0);
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    // Nothing more arrives after the end.
    zuno::testing::waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(delegate.completions, 1);
}

TEST_F(HttpRequestTest, RedirectsAreFollowedAsThePolicySays)
{
    server.setExchange(QStringLiteral("/hello"), reply(200, "hello"));
    Exchange moved = reply(302, "moved");
    // An absolute address on the same scheme, host and port, so the redirection may be followed.
    moved.headers.append({"Location", server.httpUrl(QStringLiteral("/hello")).toEncoded()});
    server.setExchange(QStringLiteral("/moved"), moved);
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/moved")));
    ZUNOHTTPResponse response;
    // The response is declared outside because the macro encloses its statement in a block of its
    // own; the message adds the request's error if the run raises.
    EXPECT_NO_THROW(response = request.submitRequest())
        << request.error().localizedDescription().toStdString();
    EXPECT_EQ(response.responseCode(), 200);
    EXPECT_EQ(response.responseData(), "hello");
}

// The credentials, the caller's headers and the client identity go to the request's own
// origin alone: a redirection to another scheme, host or port is the answer, and the other
// server hears nothing.
TEST_F(HttpRequestTest, ARedirectionToAnotherOriginCarriesNothingThere)
{
    // Listens on a port of its own, which alone makes it another origin.
    HttpTestServer other;
    server.enableTls(s_certificates->selfSignedServer());
    other.enableTls(s_certificates->selfSignedServer());
    // Both servers have "/auth" but with different bodies, so the text received tells which of
    // them answered.
    server.setExchange(QStringLiteral("/auth"), reply(200, "here"));
    other.setExchange(QStringLiteral("/auth"), reply(200, "there"));
    // Takes its copy of the address, so ownAuth and otherAuth stay as they are for the other rows.
    const auto withHost = [](QUrl url, const QString &host) {
        url.setHost(host);
        return url;
    };
    const QUrl otherAuth = other.httpsUrl(QStringLiteral("/auth"));
    const QUrl ownAuth = server.httpsUrl(QStringLiteral("/auth"));
    const struct {
        const char *name;
        QByteArray location;
        bool followed;
    } cases[] = {
        {"another port", otherAuth.toEncoded(), false},
        {"another host and port", withHost(otherAuth, QStringLiteral("localhost")).toEncoded(), false},
        {"another host", withHost(ownAuth, QStringLiteral("localhost")).toEncoded(), false},
        {"another scheme", server.httpUrl(QStringLiteral("/auth")).toEncoded(), false},
        {"the same origin", ownAuth.toEncoded(), true},
        {"the same origin, relative", "/auth", true},
    };
    const QByteArray basic = "Basic " + QByteArrayLiteral("agent:secret").toBase64();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        other.clearRequests();
        Exchange moved = reply(302, "moved");
        moved.headers.append({"Location", c.location});
        server.setExchange(QStringLiteral("/redirect"), moved);
        RecordingDelegate delegate;
        const zuno::testing::TestIdentity client = s_certificates->client();
        // The request carries everything that must not leak: an identity, a name with password and
        // a header of its own.
        delegate.identity = ZUNOURLCredential::withIdentity(client.certificate, client.key);
        ZUNOHTTPRequest request(server.httpsUrl(QStringLiteral("/redirect")));
        request.setAllowInvalidCert(true);
        request.setUsername(QStringLiteral("agent"));
        request.setPassword(QStringLiteral("secret"));
        request.addHeaderValue(QStringLiteral("token"), QStringLiteral("X-Zuno-Token"));
        request.setDelegate(&delegate);
        request.setVrqAddressForCredential(QStringLiteral("vrq.example.org"));
        if (c.followed) {
            EXPECT_EQ(request.submitRequest().responseData(), "here");
            // (Qt may send a request twice on a connection it found closed.)
            const auto requests = server.requests();
            // Counts only the target path, since a repeated request for "/redirect" is no error
            // here.
            ASSERT_EQ(server.requestCount(QStringLiteral("/auth")), 1);
            EXPECT_EQ(requests.last().pathAndQuery, "/auth");
            EXPECT_EQ(requests.last().headers.value("authorization"), basic);
            EXPECT_EQ(requests.last().headers.value("x-zuno-token"), "token");
        } else {
            const ZUNOError error = runExpectingFailure(request);
            EXPECT_EQ(error.domain(), "");
            EXPECT_EQ(error.code(), 302);
            EXPECT_EQ(request.httpResponse().responseCode(), 302);
            // Two of the refused rows lead back to this very server, by another host name or by
            // plain http, so looking at the other server alone would miss a redirection that was
            // followed.
            EXPECT_EQ(server.requestCount(QStringLiteral("/auth")), 0);
        }
        EXPECT_TRUE(other.requests().isEmpty());
        // A followed redirection remains part of one run and must not add a completion.
        EXPECT_EQ(delegate.completions, 1);
    }
}

TEST_F(HttpRequestTest, AnAnswerTooLargeForMemoryFailsWhileADownloadTakesIt)
{
    // One byte over the limit, the smallest body that has to fail.
    const QByteArray large = patternBody(ZUNOHTTPRequest::MaxResponseDataSize + 1);
    Exchange announced = reply(200, large);
    Exchange unannounced = announced;
    // Without a Content-Length the excess can only be noticed while the pieces of 1 MiB arrive,
    // whereas "/announced" states its size beforehand.
    unannounced.chunked = true;
    unannounced.pieceSize = 1024 * 1024;
    server.setExchange(QStringLiteral("/announced"), announced);
    server.setExchange(QStringLiteral("/unannounced"), unannounced);
    for (const QString &path : {QStringLiteral("/announced"), QStringLiteral("/unannounced")}) {
        ZUNOHTTPRequest request(server.httpUrl(path));
        const ZUNOError error = runExpectingFailure(request);
        EXPECT_EQ(error.domain(), NSURLErrorDomain) << path.toStdString();
        EXPECT_EQ(error.code(), -1103) << path.toStdString();
        // Whatever was kept by the time the run failed must itself respect the limit.
        EXPECT_LE(request.httpResponse().responseData().size(), ZUNOHTTPRequest::MaxResponseDataSize);
    }
    ZUNOHTTPRequest download(server.httpUrl(QStringLiteral("/unannounced")));
    download.setDownloadFilePath(downloadPath());
    EXPECT_NO_THROW(download.submitRequest()) << download.error().localizedDescription().toStdString();
    // The same body goes through when it is written to a file, so the limit concerns memory only.
    EXPECT_EQ(QFileInfo(downloadPath()).size(), large.size());
}

TEST_F(HttpRequestTest, AnAnswerTricklingInEndsAtTheTimeOut)
{
    // Never silent for long, never done in time: a byte every 50 ms for 4 seconds, against a
    // time-out of 2 seconds that the clock runs in 100 ms.
    zuno::testing::ScaledClock clock(20);
    Exchange trickle = reply(200, patternBody(80));
    trickle.pieceSize = 1;
    trickle.pieceDelayMs = 50;
    server.setExchange(QStringLiteral("/trickle"), trickle);
    ZUNOHTTPRequest request(server.httpUrl(QStringLiteral("/trickle")));
    request.setTimeout(2);
    const ZUNOError error = runExpectingFailure(request);
    EXPECT_EQ(error.domain(), NSURLErrorDomain);
    EXPECT_EQ(error.code(), -1001);
    // At 50 ms a byte only a few bytes fit into the 100 ms, so a complete body would mean that the
    // time-out had been restarted by each byte.
    EXPECT_LT(request.httpResponse().responseData().size(), 80);
}
