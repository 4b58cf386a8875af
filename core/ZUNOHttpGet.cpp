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
    // Asked before the request goes out, the reply ignores the certificate errors it will meet,
    // as an answer to its sslErrors signal would.
    if (options.certificateSwitch && NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(url.host()))
        reply->ignoreSslErrors();
    // The context of every slot of ours. Made after the reply, it ends before it, on this thread,
    // and frees our slots as it ends. With the reply as their context they would wait among the
    // reply's cut connections, which Qt's network thread also frees as it deletes its own end of
    // the transfer: our slots, and all they hold, would end on that thread.
    QEventLoop loop;
    bool timedOut = false;
    if (options.deadlineMs > 0) {
        platform::Clock::instance().singleShot(options.deadlineMs, &loop, [&reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
    }
    // The body is taken as it arrives, so that one too large ends the fetch before it is kept.
    QByteArray body;
    bool tooLarge = false;
    const auto take = [&] {
        if (tooLarge)
            return;
        body += reply->readAll();
        if (body.size() <= options.maximumBodyBytes)
            return;
        tooLarge = true;
        body.clear();
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    take();
    const bool whole = reply->error() == QNetworkReply::NoError;
    if (tooLarge)
        *failure = ZUNOURLErrors::DataLengthExceedsMaximumText;
    else if (whole && ZUNOURLErrors::bodyLengthDiffers(*reply, body.size()))
        *failure = ZUNOURLErrors::NetworkConnectionLostText;
    else if (whole)
        return body.isNull() ? QByteArray("") : body;
    else if (timedOut)
        *failure = QStringLiteral("The request timed out.");
    else if (options.errorBodyAsFailure && !body.isEmpty())
        *failure = bodyExcerpt(body);
    else
        *failure = reply->errorString();
    return QByteArray();
}

QString bodyExcerpt(const QByteArray &body)
{
    constexpr qsizetype kLongest = 512;
    if (body.size() <= kLongest)
        return QString::fromUtf8(body);
    qsizetype end = kLongest;
    // Back to the first byte of a UTF-8 sequence, so that no character is cut in two.
    while (end > 0 && (uchar(body.at(end)) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(body.left(end)) + QStringLiteral("...");
}

} // namespace zuno::core::ZUNOHttpGet
