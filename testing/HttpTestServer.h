#pragma once
// An HTTP and HTTPS server on 127.0.0.1 for the HTTP client's tests. It serves on a thread
// of its own, so a client that blocks its thread truly waits. Each path has a scripted
// exchange (status, headers, body, a body in slow pieces, a close or a stop in the middle of the
// body, no answer at all, ranges, chunks without a length, redirects, Basic or Digest challenges);
// every request is recorded. The
// HTTPS side serves a given identity and can require a client certificate signed by a CA.

#include "testing/TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QUrl>
#include <memory>

namespace zuno::testing {

class HttpTestServer {
public:
    enum class Challenge { None, Basic, Digest };

    struct Exchange {
        int status = 200;
        // A Content-Length here is announced in place of the body's own length.
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Sends the body in pieces of this size, pieceDelayMs apart (0: at once).
        int pieceSize = 0;
        int pieceDelayMs = 0;
        // Sends the body in chunked transfer coding, without a length: one chunk per piece.
        bool chunked = false;
        // Closes the connection after this many body bytes (-1: never).
        qint64 closeAfter = -1;
        // Sends this many body bytes and then nothing more, the connection held open (-1: the
        // whole body): a transfer that stands halfway until the client ends it.
        qint64 holdAfter = -1;
        // Takes the request and never answers it.
        bool silent = false;
        // Answers "Range: bytes=N-" with 206 and the rest, or 416 beyond the end.
        bool honourRange = false;
        // Asks for this user and password first (realm "zuno"; Digest with MD5 and qop=auth).
        Challenge challenge = Challenge::None;
        QString user;
        QString password;
        // The page sent with the challenge ("Unauthorized" when empty).
        QByteArray challengeBody;
    };

    // A plain answer: this body with this status.
    static Exchange answer(const QByteArray &body, int status = 200)
    {
        Exchange exchange;
        exchange.status = status;
        exchange.body = body;
        return exchange;
    }

    // An answer that sends the client on to location.
    static Exchange redirect(const QUrl &location);

    struct Request {
        QByteArray method;
        QString pathAndQuery;
        // Header names in lower case.
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
        bool secure = false;
    };

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // Starts the HTTPS side with the identity; with clientCa set, a client must present a
    // certificate that it signed.
    void enableTls(const TestIdentity &server, const QSslCertificate &clientCa = QSslCertificate());

    // "http://127.0.0.1:<port><path>" and "https://127.0.0.1:<port><path>".
    QUrl httpUrl(const QString &pathAndQuery) const;
    QUrl httpsUrl(const QString &pathAndQuery) const;

    void setExchange(const QString &path, const Exchange &exchange);
    QList<Request> requests() const;
    int requestCount(const QString &path) const;
    void clearRequests();

    // A loopback port that nothing listens on.
    static quint16 closedPort();

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace zuno::testing
