#include "core/ZUNOURLErrors.h"

#include "platform/FileSystem.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslError>

#include <algorithm>
#include <optional>
#include <utility>

namespace zuno::core::ZUNOURLErrors {

namespace {

bool hasAnyCertificateError(const QList<QSslError> &errors, std::initializer_list<QSslError::SslError> kinds)
{
    return std::any_of(errors.cbegin(), errors.cend(), [&](const QSslError &error) {
        return std::find(kinds.begin(), kinds.end(), error.error()) != kinds.end();
    });
}

qint64 codeOfCertificateErrors(const QList<QSslError> &errors)
{
    if (hasAnyCertificateError(errors, {QSslError::CertificateExpired}))
        return -1201;
    if (hasAnyCertificateError(errors, {QSslError::CertificateNotYetValid}))
        return -1204;
    if (hasAnyCertificateError(
            errors, {QSslError::UnableToGetLocalIssuerCertificate, QSslError::UnableToGetIssuerCertificate,
                     QSslError::UnableToVerifyFirstCertificate, QSslError::SelfSignedCertificateInChain}))
        return -1203;
    return -1202;
}

bool isHeadRequest(const QNetworkReply &reply)
{
    if (reply.operation() == QNetworkAccessManager::HeadOperation)
        return true;
    return reply.operation() == QNetworkAccessManager::CustomOperation &&
           reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray() == "HEAD";
}

// The first and last byte of "bytes first-last/complete"; nothing for anything else.
std::optional<std::pair<qint64, qint64>> contentRange(const QByteArray &header)
{
    static const QRegularExpression range(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto match = range.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    if (last < first)
        return std::nullopt;
    return std::pair(first, last);
}

// The length of "bytes first-last/complete"; -1 for anything else.
qint64 lengthOfContentRange(const QByteArray &header)
{
    const auto range = contentRange(header);
    return range ? range->second - range->first + 1 : -1;
}

// Where the request's "Range: bytes=N-" or "bytes=N-M" starts, 0 without a Range; nothing for a
// range of another form.
std::optional<qint64> offsetAsked(const QNetworkRequest &request)
{
    if (!request.hasRawHeader("Range"))
        return 0;
    static const QRegularExpression single(QStringLiteral("^bytes\\s*=\\s*(\\d+)-\\d*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto match = single.match(QString::fromLatin1(request.rawHeader("Range").trimmed()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

// Qt asks for a compressed answer itself only when the request names no encoding of its own,
// and hands on the body decoded, which the announced length does not count.
bool isDecodedByQt(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity" && !reply.request().hasRawHeader("Accept-Encoding");
}

// The body bytes an HTTP answer announced; -1 when it announced none or has no body.
qint64 announcedBodyLength(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    if (!status.isValid() || isHeadRequest(reply) || code < 200 || code == 204 || code == 304 ||
        isDecodedByQt(reply))
        return -1;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        return length.toLongLong();
    return code == 206 ? lengthOfContentRange(reply.rawHeader("Content-Range")) : -1;
}

} // namespace

qint64 codeOfReply(const QNetworkReply &reply, const QList<QSslError> &refusedCertificate, bool abortedByUs)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return -1004;
    case QNetworkReply::HostNotFoundError:
        return -1003;
    case QNetworkReply::TimeoutError:
        return TimedOut;
    case QNetworkReply::OperationCanceledError:
        return abortedByUs ? -999 : TimedOut;
    case QNetworkReply::RemoteHostClosedError:
        return NetworkConnectionLost;
    case QNetworkReply::TooManyRedirectsError:
        return -1007;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return -1002;
    case QNetworkReply::SslHandshakeFailedError:
        return refusedCertificate.isEmpty() ? -1200 : codeOfCertificateErrors(refusedCertificate);
    default:
        return -1;
    }
}

ZUNOError connectionLost()
{
    return ZUNOError::withMessage(NSURLErrorDomain, NetworkConnectionLost, NetworkConnectionLostText);
}

bool rangeDiffersFromAsked(const QNetworkReply &reply)
{
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 206)
        return false;
    const std::optional<qint64> asked = offsetAsked(reply.request());
    if (!asked)
        return false;
    const auto range = contentRange(reply.rawHeader("Content-Range"));
    return !range || range->first != *asked;
}

ZUNOError rangeNotAsked(const QNetworkReply &reply)
{
    const QByteArray sent = reply.rawHeader("Content-Range").trimmed();
    return ZUNOError::withMessage(
        NSURLErrorDomain, BadServerResponse,
        QStringLiteral("The server answered with a part (%1) that was not the one asked for (%2).")
            .arg(sent.isEmpty() ? QStringLiteral("no range") : QString::fromLatin1(sent),
                 QStringLiteral("bytes from %1").arg(offsetAsked(reply.request()).value_or(0))));
}

ZUNOError cannotWriteToFile(const QString &path, const QString &reason)
{
    return ZUNOError::withMessage(NSURLErrorDomain, CannotWriteToFile,
                                  QStringLiteral("Unable to write output file %1: %2").arg(path, reason));
}

ZUNOError cannotWriteToFile(const QString &path, const ZUNOError &fileError)
{
    return cannotWriteToFile(path, platform::posixError(int(fileError.code())).localizedDescription());
}

bool bodyLengthDiffers(const QNetworkReply &reply, qint64 received)
{
    const qint64 announced = announcedBodyLength(reply);
    return announced >= 0 && received != announced;
}

} // namespace zuno::core::ZUNOURLErrors
