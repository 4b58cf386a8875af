/*
 * Serves canned replies over HTTP from a table keyed by path. The inner Server takes each request
 * from Qt, records it, tells the listener and then looks up the reply; the outer class fills the
 * table and reads the record. Both work on the same members without a lock, so they belong on one
 * thread.
 */
#include "testing/FakeHttpServer.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTcpServer>

namespace zuno::testing {

namespace {

// Used both when a reply is stored and when it is looked up, so "//a///b.html" and "/a/b.html"
// meet at one key.
QString normalPath(const QString &path)
{
    static const QRegularExpression slashes(QStringLiteral("/{2,}"));
    return QString(path).replace(slashes, QStringLiteral("/"));
}

} // namespace

class FakeHttpServer::Server : public QAbstractHttpServer {
public:
    QHash<QString, Reply> replies;
    QStringList requests;
    RequestListener listener;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QUrl url = request.url();
        // Recorded as received, before slashes are merged and a reply is chosen, so hung and
        // unanswered paths are listed too.
        requests << url.path() + (url.hasQuery() ? QLatin1Char('?') + url.query() : QString());
        if (listener) {
            // The enumerator's key ("Get") in the protocol's spelling.
            const char *method =
                QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method()));
            listener(QByteArray(method ? method : "UNKNOWN").toUpper(), requests.last());
        }
        const Reply reply =
            replies.value(normalPath(url.path()), Reply{404, "text/plain", "Not Found", {}, false});
        // Returning true tells Qt the request is taken. With no responder made, nothing is written
        // and the client keeps waiting.
        if (reply.hang)
            return true;
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
        responder.writeHeader("Content-Type", reply.contentType);
        // Tells the client where the body ends, as the connection may stay open afterwards.
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        for (const auto &header : reply.headers)
            responder.writeHeader(header.first, header.second);
        responder.writeBody(reply.body);
        return true;
    }
    // The base class demands this, but handleRequest returns true on every path, so no request is
    // left over for it.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

FakeHttpServer::FakeHttpServer() : m_server(std::make_unique<Server>())
{
    // Port 0 lets the system choose, and listen returns the port it got.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the unique_ptr needs the complete Server type to delete it.
FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return m_port;
}

QUrl FakeHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
}

void FakeHttpServer::setReply(const QString &path, const Reply &reply)
{
    m_server->replies.insert(normalPath(path), reply);
}

void FakeHttpServer::setPage(const QString &path, const QByteArray &html)
{
    Reply reply;
    reply.body = html;
    setReply(path, reply);
}

void FakeHttpServer::setRequestListener(RequestListener listener)
{
    m_server->listener = std::move(listener);
}

QStringList FakeHttpServer::requests() const
{
    return m_server->requests;
}

int FakeHttpServer::requestCount(const QString &path) const
{
    int count = 0;
    // The query is dropped before comparing: "/a?x=1" counts for "/a".
    for (const QString &request : m_server->requests)
        count += normalPath(QUrl(request).path()) == normalPath(path) ? 1 : 0;
    return count;
}

quint16 FakeHttpServer::closedPort()
{
    // The probe gets a free port from the system and gives it up on return, when it is destroyed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace zuno::testing
