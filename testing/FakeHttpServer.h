#pragma once
// A web server on the loopback interface for tests. The test names the reply of each path;
// the server records every request, answers 404 for a path without a reply, and can hang a
// path: the request is taken and never answered while the server lives. Paths are compared
// with runs of "/" taken as one, as servers do ("//ovane2/index.html"); but Qt's HTTP server
// (6.4) reads a request whose path starts with "//" as naming a host ("GET //ovane2/index.html"
// arrives as "/index.html"), so such a request finds no page of the first segment.
//
// It serves on the thread that made it, while that thread runs its event loop (waitUntil).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace zuno::testing {

class FakeHttpServer {
public:
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Take the request and never answer it.
        bool hang = false;
    };

    // Listens on 127.0.0.1, on a port of the system's choosing.
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer &) = delete;
    FakeHttpServer &operator=(const FakeHttpServer &) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    QUrl url(const QString &pathAndQuery) const;

    void setReply(const QString &path, const Reply &reply);
    // An HTML page at path.
    void setPage(const QString &path, const QByteArray &html);
    // Path and query of every request so far, in order of arrival.
    QStringList requests() const;
    int requestCount(const QString &path) const;
    // Called on the serving thread with each request's method ("GET") and path and query, as
    // it arrives; an empty function removes it.
    using RequestListener = std::function<void(const QByteArray &method, const QString &pathAndQuery)>;
    void setRequestListener(RequestListener listener);

    // A loopback port that nothing listens on, for a refused connection.
    static quint16 closedPort();

private:
    class Server;
    std::unique_ptr<Server> m_server;
    quint16 m_port = 0;
};

} // namespace zuno::testing
