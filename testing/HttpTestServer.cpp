/*
 * Answers HTTP/1.1 requests on loopback ports from a worker object that lives on its own thread.
 * Tests script one exchange per path and read back the recorded requests from their thread, both
 * under one mutex, while the sockets are handled on the worker's thread. Bytes collect in a buffer
 * per socket, are cut into whole requests, recorded, matched to an exchange by path and checked
 * for credentials; the answer then goes out whole, in pieces or cut short. The secure listener
 * exists once enableTls has run, so call that before asking for an https URL.
 */
#include "testing/HttpTestServer.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace zuno::testing {
namespace {

const QByteArray Realm = "zuno";

// Hex text rather than raw bytes, because the Digest scheme hashes the hex form of its inner
// hashes.
QByteArray md5Hex(const QByteArray &text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Status";
    }
}

// The name="value" pairs of a Digest answer.
QMap<QByteArray, QByteArray> digestParameters(const QByteArray &header)
{
    QMap<QByteArray, QByteArray> parameters;
    static const QRegularExpression pair(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    auto matches = pair.globalMatch(QString::fromLatin1(header));
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Group 2 holds a quoted value and group 3 a bare one, as in nc=00000001. A group that
        // took no part in the match is null, which selects the other.
        const QString value = match.captured(2).isNull() ? match.captured(3) : match.captured(2);
        parameters.insert(match.captured(1).toLatin1(), value.toLatin1());
    }
    return parameters;
}

bool basicAnswerMatches(const HttpTestServer::Exchange &exchange, const QByteArray &authorization)
{
    // Builds the whole header value and compares it byte for byte, so a request without the
    // header, whose value is empty, does not match.
    const QByteArray expected =
        "Basic " + (exchange.user + QLatin1Char(':') + exchange.password).toUtf8().toBase64();
    return authorization == expected;
}

// Repeats the client's computation for qop=auth: the uri, nc and cnonce come from its answer, the
// user, password, realm and nonce from this side. Equal hashes show that the client knew the
// password.
bool digestAnswerMatches(const HttpTestServer::Exchange &exchange, const QByteArray &method,
                         const QByteArray &authorization, const QByteArray &nonce)
{
    if (!authorization.startsWith("Digest "))
        return false;
    const auto p = digestParameters(authorization.mid(7));
    if (p.value("username") != exchange.user.toUtf8() || p.value("nonce") != nonce ||
        p.value("qop") != "auth")
        return false;
    // The realm hashed here has to be the one challengeOf announces, or no client could match.
    const QByteArray ha1 = md5Hex(exchange.user.toUtf8() + ':' + Realm + ':' + exchange.password.toUtf8());
    const QByteArray ha2 = md5Hex(method + ':' + p.value("uri"));
    const QByteArray response =
        md5Hex(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    return p.value("response") == response;
}

} // namespace

class HttpTestServer::Worker : public QObject {
public:
    Worker()
    {
        // The move comes first so that what runOnThread creates belongs to m_thread. As that call
        // blocks, the plain server is listening, and its port known, when the constructor returns.
        moveToThread(&m_thread);
        m_thread.start();
        runOnThread([this] {
            m_plain = new QTcpServer(this);
            m_plain->listen(QHostAddress::LocalHost, 0);
            connect(m_plain, &QTcpServer::newConnection, this, [this] { accept(m_plain, false); });
        });
    }

    ~Worker() override
    {
        // Sockets and listeners must be destroyed on the thread that uses them, while its event
        // loop still runs. The accepted sockets are direct children of the worker, so deleting the
        // listeners does not take them along.
        runOnThread([this] {
            delete m_plain;
            delete m_secure;
            qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Blocks the caller until f has run, which is why callers may capture locals by reference.
    // Calling it on m_thread itself would deadlock.
    template <typename F> void runOnThread(F f)
    {
        QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
    }

    void enableTls(const TestIdentity &identity, const QSslCertificate &clientCa)
    {
        runOnThread([&] {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setLocalCertificate(identity.certificate);
            tls.setPrivateKey(identity.key);
            if (!clientCa.isNull()) {
                tls.setCaCertificates({clientCa});
                tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            } else {
                tls.setPeerVerifyMode(QSslSocket::VerifyNone);
            }
            m_secure = new QSslServer(this);
            m_secure->setSslConfiguration(tls);
            m_secure->listen(QHostAddress::LocalHost, 0);
            // A TLS socket joins the pending queue after its handshake, which is later than
            // newConnection, so accept would find the queue empty on that signal.
            connect(m_secure, &QTcpServer::pendingConnectionAvailable, this,
                    [this] { accept(m_secure, true); });
        });
    }

    quint16 plainPort() const { return m_plain->serverPort(); }
    // Port 0 until enableTls has made the listener.
    quint16 securePort() const { return m_secure ? m_secure->serverPort() : 0; }

    // Guards exchanges and requests, which the test's thread and the worker's thread share.
    mutable QMutex mutex;
    QMap<QString, Exchange> exchanges;
    QList<Request> requests;

private:
    void accept(QTcpServer *server, bool secure)
    {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            // Takes the socket over from its listener, so that the destructor finds it among the
            // worker's children.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, secure] { serve(socket, secure); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
            // Data that arrived before readyRead was connected raises no further signal by itself,
            // so it is served now.
            serve(socket, secure);
        }
    }

    // Serves every complete request in the socket's buffer. An answer may close the socket
    // (and its disconnected handler drop the buffer), so the buffer is held here meanwhile.
    void serve(QTcpSocket *socket, bool secure)
    {
        QByteArray buffer = m_buffers.take(socket) + socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0)
                break;
            Request request = parseHead(buffer.left(end));
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // A 100-byte head with Content-Length 5 needs 109 bytes, counting the blank line's 4.
            // With fewer, the buffer is kept whole and the head is parsed again on the next read.
            // A missing Content-Length counts as 0.
            if (buffer.size() < end + 4 + length)
                break;
            request.body = buffer.mid(end + 4, length);
            request.secure = secure;
            buffer.remove(0, end + 4 + length);
            answer(socket, request);
            // Leaves without putting the buffer back, so no entry remains for a socket that is
            // closing.
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
        m_buffers.insert(socket, buffer);
    }

    // Splits at line feeds and trims the carriage returns. Missing parts of the request line
    // become empty strings, and a repeated header keeps its last value.
    static Request parseHead(const QByteArray &head)
    {
        Request request;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.pathAndQuery = QString::fromUtf8(requestLine.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        return request;
    }

    // The order of the checks decides between settings: silent comes before the challenge, the
    // challenge before ranges, and holdAfter before pieceSize before closeAfter.
    void answer(QTcpSocket *socket, const Request &request)
    {
        Exchange exchange;
        {
            QMutexLocker lock(&mutex);
            // Recorded ahead of every decision, so unknown paths, silent exchanges and refused
            // credentials show up in requests() too.
            requests.append(request);
            // The query is left out of the lookup: "/a?x=1" finds the exchange for "/a".
            const QString path = QUrl(request.pathAndQuery).path();
            if (!exchanges.contains(path)) {
                lock.unlock();
                write(socket, 404, {}, "Not Found", -1);
                return;
            }
            // A copy, so the lock is free again before the answer is written.
            exchange = exchanges.value(path);
        }
        if (exchange.silent)
            return;
        if (!authorized(exchange, request)) {
            const QByteArray page =
                exchange.challengeBody.isEmpty() ? "Unauthorized" : exchange.challengeBody;
            write(socket, 401, {{"WWW-Authenticate", challengeOf(exchange)}}, page, -1);
            return;
        }
        int status = exchange.status;
        QByteArray body = exchange.body;
        auto headers = exchange.headers;
        // Matches open-ended ranges alone; a range such as "bytes=0-4" is ignored and gets the
        // full body.
        static const QRegularExpression range(QStringLiteral("^bytes=(\\d+)-$"));
        const auto match = range.match(QString::fromLatin1(request.headers.value("range")));
        if (exchange.honourRange && match.hasMatch()) {
            const qint64 from = match.captured(1).toLongLong();
            const qint64 size = body.size();
            if (from >= size) {
                status = 416;
                headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
                body.clear();
            } else {
                status = 206;
                headers.append(
                    {"Content-Range",
                     QStringLiteral("bytes %1-%2/%3").arg(from).arg(size - 1).arg(size).toLatin1()});
                body = body.mid(from);
            }
        }
        if (exchange.holdAfter >= 0) {
            // Announces the full length although less follows, so the client keeps waiting for the
            // rest.
            writeHead(socket, status, headers, body.size());
            socket->write(body.left(exchange.holdAfter));
            return;
        }
        if (exchange.pieceSize > 0) {
            writeHead(socket, status, headers, exchange.chunked ? -1 : body.size());
            writeSlowly(socket, body, exchange.pieceSize, exchange.pieceDelayMs, exchange.chunked);
            return;
        }
        write(socket, status, headers, body, exchange.closeAfter);
    }

    bool authorized(const Exchange &exchange, const Request &request)
    {
        const QByteArray authorization = request.headers.value("authorization");
        switch (exchange.challenge) {
        case Challenge::None:
            return true;
        case Challenge::Basic:
            return basicAnswerMatches(exchange, authorization);
        case Challenge::Digest:
            return digestAnswerMatches(exchange, request.method, authorization, m_nonce);
        }
        return false;
    }

    QByteArray challengeOf(const Exchange &exchange) const
    {
        if (exchange.challenge == Challenge::Basic)
            return "Basic realm=\"" + Realm + "\"";
        return "Digest realm=\"" + Realm + "\", qop=\"auth\", nonce=\"" + m_nonce + "\", algorithm=MD5";
    }

    // A length of -1 announces chunked transfer coding; a Content-Length among the exchange's
    // headers is announced in place of the body's.
    static void writeHead(QTcpSocket *socket, int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                          qint64 length)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        // A scripted Content-Length suppresses the real one, which lets a test announce a length
        // that differs from the body.
        bool lengthGiven = false;
        for (const auto &[name, value] : headers) {
            head += name + ": " + value + "\r\n";
            lengthGiven = lengthGiven || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        if (length < 0)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!lengthGiven)
            head += "Content-Length: " + QByteArray::number(length) + "\r\n";
        socket->write(head + "\r\n");
    }

    static void write(QTcpSocket *socket, int status, const QList<QPair<QByteArray, QByteArray>> &headers,
                      const QByteArray &body, qint64 closeAfter)
    {
        writeHead(socket, status, headers, body.size());
        if (closeAfter < 0) {
            socket->write(body);
            return;
        }
        // The head has already announced the whole body: with 10 bytes and closeAfter 4, the
        // client gets 4 and then the end of the connection. disconnectFromHost lets pending bytes
        // go out before it closes.
        socket->write(body.left(closeAfter));
        socket->flush();
        socket->disconnectFromHost();
    }

    void writeSlowly(QTcpSocket *socket, const QByteArray &body, int pieceSize, int delayMs, bool chunked)
    {
        // A child of the socket, so a client that leaves early ends the timer as well.
        auto *timer = new QTimer(socket);
        // Shared, because the lambda's own captures are const and the count must last from one
        // timeout to the next. A 10-byte body in pieces of 4 goes out as 4, 4 and 2.
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, body, pieceSize, sent, chunked] {
            const QByteArray piece = body.mid(*sent, pieceSize);
            // Chunk sizes are hexadecimal: a 26-byte piece is preceded by "1a".
            socket->write(chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece);
            *sent += pieceSize;
            if (*sent < body.size())
                return;
            // The zero-length chunk tells the client that the body is complete.
            if (chunked)
                socket->write("0\r\n\r\n");
            // Not deleted directly, as this code runs inside the timer's own signal.
            timer->deleteLater();
        });
        timer->start(delayMs);
    }

    QThread m_thread;
    QTcpServer *m_plain = nullptr;
    QSslServer *m_secure = nullptr;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    // One nonce for the object's whole life, so a client may reuse it for later requests.
    const QByteArray m_nonce = QUuid::createUuid().toByteArray(QUuid::Id128);
};

HttpTestServer::HttpTestServer() : m_worker(std::make_unique<Worker>()) {}

// Defined here, where Worker is a complete type, as the unique_ptr needs to delete it.
HttpTestServer::~HttpTestServer() = default;

HttpTestServer::Exchange HttpTestServer::redirect(const QUrl &location)
{
    Exchange exchange;
    exchange.status = 302;
    exchange.headers = {{"Location", location.toEncoded()}};
    return exchange;
}

void HttpTestServer::enableTls(const TestIdentity &server, const QSslCertificate &clientCa)
{
    m_worker->enableTls(server, clientCa);
}

QUrl HttpTestServer::httpUrl(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_worker->plainPort()).arg(pathAndQuery));
}

QUrl HttpTestServer::httpsUrl(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_worker->securePort()).arg(pathAndQuery));
}

// Replaces an earlier exchange for the path; requests answered from then on see the new one.
void HttpTestServer::setExchange(const QString &path, const Exchange &exchange)
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->exchanges.insert(path, exchange);
}

QList<HttpTestServer::Request> HttpTestServer::requests() const
{
    QMutexLocker lock(&m_worker->mutex);
    return m_worker->requests;
}

int HttpTestServer::requestCount(const QString &path) const
{
    int count = 0;
    // requests() locks and returns a copy, so no lock is taken here; the mutex is not recursive.
    for (const Request &request : requests())
        count += QUrl(request.pathAndQuery).path() == path ? 1 : 0;
    return count;
}

void HttpTestServer::clearRequests()
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->requests.clear();
}

quint16 HttpTestServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // The port is read before the probe goes out of scope and stops listening on it.
    return probe.serverPort();
}

} // namespace zuno::testing
