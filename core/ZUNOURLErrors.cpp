#include "core/ZUNOURLErrors.h"

#include <QNetworkReply>
#include <QSslError>

#include <algorithm>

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
        return -1005;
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

} // namespace zuno::core::ZUNOURLErrors
