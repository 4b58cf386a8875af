#include "core/ZUNOHttpGet.h"

#include "core/NSURLRequestWithIgnoreSSL.h"
#include "platform/Clock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace zuno::core::ZUNOHttpGet {

QByteArray get(const QUrl &url, const Options &options, QString *failure)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (options.transferTimeoutMs > 0)
        request.setTransferTimeout(options.transferTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (options.certificateSwitch) {
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(), [&reply, &url] {
            if (NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(url.host()))
                reply->ignoreSslErrors();
        });
    }
    bool timedOut = false;
    if (options.deadlineMs > 0) {
        platform::Clock::instance().singleShot(options.deadlineMs, reply.get(), [&reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
    }
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->readAll();
    if (reply->error() == QNetworkReply::NoError)
        return body.isNull() ? QByteArray("") : body;
    if (timedOut)
        *failure = QStringLiteral("The request timed out.");
    else if (options.errorBodyAsFailure && !body.isEmpty())
        *failure = QString::fromUtf8(body);
    else
        *failure = reply->errorString();
    return QByteArray();
}

} // namespace zuno::core::ZUNOHttpGet
