// A reply's body against the length its answer announced: what Qt ends without an error is
// still cut short when fewer or more bytes came than announced, and only then; a part (206)
// against the offset its request asked for.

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
    // Chunked framing marks its own end and needs no Content-Length, so Qt has nothing to compare
    // the body with. Only the Content-Range can show that 500 bytes came where 1000 were
    // announced.
    exchange.chunked = true;
    exchange.pieceSize = 256;
    return exchange;
}

// HTTP gives a 204 or a 304 no body, whatever its headers say. The length of 1000 must therefore
// not count as announced, and zero received bytes are a complete answer.
HttpTestServer::Exchange bodiless(int status)
{
    HttpTestServer::Exchange exchange = HttpTestServer::answer({}, status);
    exchange.headers = {{"Content-Length", "1000"}}; // the entity's, as a 304 may give it
    return exchange;
}

} // namespace

TEST(URLErrors, ABodyDiffersOnlyFromALengthItsAnswerAnnouncedAndAPartOnlyFromTheRangeAsked)
{
    const QByteArray expanded(10000, 'z');
    // qCompress puts the uncompressed size into four bytes before the zlib stream. Without them
    // the rest is what HTTP calls deflate, and Qt can expand it.
    const QByteArray deflated = qCompress(expanded).mid(4);
    HttpTestServer::Exchange compressed = HttpTestServer::answer(deflated);
    // The request for this answer sets no Accept-Encoding of its own, so Qt expands the body:
    // 10000 bytes are read although far fewer were sent. A plain comparison with the length on the
    // wire would report a difference.
    compressed.headers = {{"Content-Encoding", "deflate"}};
    // Counted as it came: Qt leaves a body alone whose encoding the request asked for itself.
    HttpTestServer::Exchange compressedPart =
        partial("bytes 0-" + QByteArray::number(2 * deflated.size() - 1) + "/100000", deflated);
    // Appended rather than assigned, because partial() has already put the Content-Range into this
    // list. That range covers twice the bytes that are sent, so the case has to differ.
    compressedPart.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    // Has neither a Content-Length nor a range, so there is nothing its 1000 bytes could differ
    // from.
    HttpTestServer::Exchange chunked = HttpTestServer::answer(QByteArray(1000, 'c'));
    chunked.chunked = true;
    chunked.pieceSize = 256;
    HttpTestServer::Exchange partWithLength = HttpTestServer::answer(QByteArray(1000, 'p'), 206);
    // Both ends of a range are included: 1000-1999 is 1000 bytes, just as many as the body has.
    partWithLength.headers = {{"Content-Range", "bytes 1000-1999/2000"}};
    HttpTestServer server;
    server.setExchange("/moved-here", HttpTestServer::answer(QByteArray(1000, 'm')));
    // The redirection's own page is not the answer's body.
    HttpTestServer::Exchange moved = HttpTestServer::redirect(server.httpUrl("/moved-here"));
    moved.body = "moved to /moved-here";
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    const Headers fromStart;
    // Asks for everything from offset 1000, so a part is the right one only if it begins there.
    // Requests without a Range header expect a part to begin at 0.
    const Headers resumed = {{"Range", "bytes=1000-"}};
    const Headers deflate = {{"Accept-Encoding", "deflate"}};
    const struct {
        const char *what;
        HttpTestServer::Exchange exchange;
        // The request's own headers; a HEAD when head.
        Headers asked;
        bool head;
        // The bytes as the reader of the reply gets them, which is after any decompression by Qt.
        qint64 received;
        bool differs;
        // Independent of the length check: a part 0-999 sent to a resume fills its own range with
        // 1000 bytes and still starts at the wrong offset. A 206 that names no range also counts
        // as different, since its offset cannot be confirmed.
        bool rangeDiffers;
    } cases[] = {
        {"a whole body", HttpTestServer::answer(QByteArray(1000, 'w')), fromStart, false, 1000, false, false},
        {"a range longer than its body", partial("bytes 0-999/2000", QByteArray(500, 'p')), fromStart, false,
         500, true, false},
        {"a range shorter than its body", partial("bytes 0-999/2000", QByteArray(1500, 'p')), fromStart,
         false, 1500, true, false},
        {"a resumed range its body fills", partial("bytes 1000-1999/2000", QByteArray(1000, 'p')), resumed,
         false, 1000, false, false},
        {"a 206 with a Content-Length", partWithLength, resumed, false, 1000, false, false},
        {"a range from the start, to a resume", partial("bytes 0-999/2000", QByteArray(1000, 'p')), resumed,
         false, 1000, false, true},
        {"a resumed range, to a request from the start",
         partial("bytes 1000-1999/2000", QByteArray(1000, 'p')), fromStart, false, 1000, false, true},
        {"a 206 without a range", HttpTestServer::answer(QByteArray(1000, 'p'), 206), resumed, false, 1000,
         false, true},
        {"a chunked body, no length", chunked, fromStart, false, 1000, false, false},
        {"a body Qt decompressed", compressed, fromStart, false, expanded.size(), false, false},
        {"a body the request asked compressed, shorter than its range", compressedPart, deflate, false,
         deflated.size(), true, false},
        {"a redirection's answer", moved, fromStart, false, 1000, false, false},
        {"a 204 with a length", bodiless(204), fromStart, false, 0, false, false},
        {"a 304 with a length", bodiless(304), fromStart, false, 0, false, false},
        {"a HEAD", HttpTestServer::answer(QByteArray(1000, 'h')), fromStart, true, 0, false, false},
    };
    QNetworkAccessManager manager;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        server.setExchange("/body", c.exchange);
        QNetworkRequest request(server.httpUrl("/body"));
        for (const auto &[name, value] : c.asked)
            request.setRawHeader(name, value);
        const std::unique_ptr<QNetworkReply> reply(c.head ? manager.head(request) : manager.get(request));
        qint64 received = 0;
        // Drains the reply while it arrives, so the count has to be kept here; the reply itself no
        // longer holds those bytes when it is finished.
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
                         [&] { received += reply->readAll().size(); });
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return reply->isFinished(); }));
        // Bytes that no readyRead handler has taken yet are still in the reply. Leaving them out
        // would make a whole body look cut short.
        received += reply->readAll().size();
        // Qt reports success in every case, including those that differ, so the two checks below
        // are the only sign of a wrong body.
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << "Qt saw a whole answer";
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(ZUNOURLErrors::bodyLengthDiffers(*reply, received), c.differs);
        EXPECT_EQ(ZUNOURLErrors::rangeDiffersFromAsked(*reply), c.rangeDiffers);
    }
}
