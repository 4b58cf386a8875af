#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"

#include "agent/ZUNONetworking/ZUNOHTTPRequestDelegate.h"
#include "agent/ZUNONetworking/ZUNONetworkingException.h"
#include "agent/ZUNOURLConnectionCategories/NSURLRequestZUNO.h"
#include "core/ZUNOBase64.h"
#include "core/ZUNOURLErrors.h"
#include "platform/Clock.h"
#include "platform/LowLevelIO.h"
#include "platform/TrustSettings.h"

#include <QAuthenticator>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <algorithm>

namespace zuno::agent {
namespace {

constexpr double DefaultTimeoutInterval = 60.0;
constexpr int WaitSliceMilliseconds = 30;
constexpr qint64 RangeNotSatisfiable = 416;
constexpr qint64 UntrustedServerCertificate = -1202;

bool isSuccessStatus(qint64 status)
{
    return status == 200 || status == 206;
}

// Qt offers these with a Location to followRedirection (or ends the reply with its error),
// after it has told the redirection's own head.
bool isFollowedRedirection(const QNetworkReply &reply, int status)
{
    static const QList<int> followed = {301, 302, 303, 305, 307, 308};
    return followed.contains(status) && reply.hasRawHeader("Location") &&
           reply.request().attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() !=
               QNetworkRequest::ManualRedirectPolicy;
}

// Scheme, host and port, the port written out or not.
bool isSameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) {
        return url.scheme() == QLatin1String("https") ? 443 : 80;
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host(QUrl::FullyEncoded).compare(b.host(QUrl::FullyEncoded), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

ZUNOError tooLargeError()
{
    return ZUNOError(NSURLErrorDomain, core::ZUNOURLErrors::DataLengthExceedsMaximum,
                     {{NSLocalizedDescriptionKey, core::ZUNOURLErrors::DataLengthExceedsMaximumText}});
}

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

// The network side of one run: its manager and reply, and what happened on the way.
struct ZUNOHTTPRequest::Run {
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> manager{new QNetworkAccessManager};
    QNetworkReply *reply = nullptr;
    bool responseHandled = false;
    bool challengeAnswered = false;
    // The certificate problems for which the server's trust was refused.
    QList<QSslError> refusedCertificate;
    bool abortedByUs = false;
    bool lengthKnown = true;
};

ZUNOHTTPRequest::ZUNOHTTPRequest() = default;

ZUNOHTTPRequest::ZUNOHTTPRequest(const QUrl &url) : m_url(url) {}

ZUNOHTTPRequest::ZUNOHTTPRequest(const QUrl &url, const QByteArray &xmlBody) : m_url(url)
{
    setPostBody(xmlBody);
}

ZUNOHTTPRequest::~ZUNOHTTPRequest()
{
    if (m_run && m_run->reply) {
        // Nothing may call back into a request that is gone.
        QObject::disconnect(m_run->reply, nullptr, nullptr, nullptr);
        QObject::disconnect(m_run->manager.get(), nullptr, nullptr, nullptr);
        m_run->reply->abort();
    }
    // Not inside one of its own callbacks here: the manager can go at once.
    if (m_run)
        delete m_run->manager.release();
    // What a run cut short had written stays in the part for a later resume, unless its close
    // failed.
    m_fileHandle.close();
}

std::unique_ptr<ZUNOHTTPRequest> ZUNOHTTPRequest::requestWithUrl(const QUrl &url)
{
    return std::make_unique<ZUNOHTTPRequest>(url);
}

std::unique_ptr<ZUNOHTTPRequest> ZUNOHTTPRequest::xmlPostRequestWithUrl(const QUrl &url,
                                                                        const QByteArray &body)
{
    return std::make_unique<ZUNOHTTPRequest>(url, body);
}

void ZUNOHTTPRequest::setPostBody(const QByteArray &body)
{
    m_method = "POST";
    m_body = body;
    addHeaderValue(QStringLiteral("application/xml; charset=utf-8"), QStringLiteral("Content-Type"));
}

void ZUNOHTTPRequest::setPostFilePath(const QString &path)
{
    m_fileStream = std::make_unique<QFile>(path);
    const QFileInfo info(path);
    m_expectedContentLength = info.exists() ? static_cast<quint64>(info.size()) : 0;
    m_method = "POST";
    addHeaderValue(QStringLiteral("multipart/form-data; charset=utf-8"), QStringLiteral("Content-Type"));
    addHeaderValue(QString::number(m_expectedContentLength), QStringLiteral("Content-Length"));
}

void ZUNOHTTPRequest::addHeaderValue(const QString &value, const QString &field)
{
    for (auto &header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({field, value});
}

QVariantMap ZUNOHTTPRequest::headerValues() const
{
    QVariantMap values;
    for (const auto &[field, value] : m_headers)
        values.insert(field, value);
    return values;
}

void ZUNOHTTPRequest::reset()
{
    m_method = "GET";
    m_headers.clear();
    m_body = QByteArray();
    m_fileStream.reset();
    m_timeoutInterval = DefaultTimeoutInterval;
}

ZUNOHTTPResponse ZUNOHTTPRequest::submitRequest()
{
    try {
        return submitRequestWithout416Check();
    } catch (const ZUNONetworkingExceptionRangeNotSatisfiable &) {
        if (m_downloadFilePath.isEmpty())
            throw;
    }
    // From the start again: the run's preparation removes the part it cannot resume.
    m_resumeFromLocation = 0;
    reset();
    return submitRequestWithout416Check();
}

ZUNOHTTPResponse ZUNOHTTPRequest::submitRequestWithout416Check()
{
    prepareForRequest();
    QEventLoop loop;
    m_waitLoop = &loop;
    while (!m_isCompleted) {
        QTimer::singleShot(WaitSliceMilliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
    m_waitLoop = nullptr;
    if (m_error.isNull())
        return m_httpResponse;
    const QString reason = m_error.localizedDescription();
    if (m_error.code() == RangeNotSatisfiable)
        throw ZUNONetworkingExceptionRangeNotSatisfiable(reason);
    throw ZUNONetworkingException(reason);
}

void ZUNOHTTPRequest::asyncSubmitRequest()
{
    prepareForRequest();
}

void ZUNOHTTPRequest::prepareForRequest()
{
    // A password goes out before any challenge only where the connection protects it.
    if (!m_username.isEmpty() && !m_password.isNull() && m_url.scheme() == QLatin1String("https")) {
        const QString pair = m_username + QLatin1Char(':') + m_password;
        addHeaderValue(QStringLiteral("Basic ") +
                           core::ZUNOBase64::encodeBase64WithNewlines(pair.toUtf8(), false),
                       QStringLiteral("Authorization"));
    }
    if (m_resumeFromLocation != 0)
        addHeaderValue(QStringLiteral("bytes=%1-").arg(m_resumeFromLocation), QStringLiteral("Range"));
    if (m_timeout > 0)
        m_timeoutInterval = m_timeout;
    NSURLRequestZUNO::setAllowInvalidCert(m_allowInvalidCert);
    m_error = ZUNOError();
    m_errored = false;
    m_isCompleted = false;
    m_httpResponse = ZUNOHTTPResponse();
    m_responseData = QByteArray("");
    if (!m_downloadFilePath.isEmpty())
        initializeOutputFile();
    initializeConnection();
    m_currentUploadBytes = 0;
}

QString ZUNOHTTPRequest::partialDownloadPath() const
{
    return m_downloadFilePath.isEmpty() ? QString() : m_downloadFilePath + QStringLiteral(".part");
}

void ZUNOHTTPRequest::initializeOutputFile()
{
    m_fileHandle.close();
    const QString part = partialDownloadPath();
    if (m_resumeFromLocation == 0)
        QFile::remove(part);
    QDir().mkpath(QFileInfo(m_downloadFilePath).absolutePath());
    if (!m_fileHandle.open(part, platform::OutputFile::Creation::Append, 0666))
        throw ZUNOException(QStringLiteral("URL Download Error"),
                            QStringLiteral("Unable to initialize output file %1").arg(m_downloadFilePath));
}

void ZUNOHTTPRequest::initializeConnection()
{
    if (m_run && m_run->reply) {
        QObject::disconnect(m_run->reply, nullptr, nullptr, nullptr);
        m_run->reply->abort();
    }
    m_run = std::make_unique<Run>();
    QNetworkAccessManager *manager = m_run->manager.get();

    QNetworkRequest request(m_url);
    for (const auto &[field, value] : m_headers)
        request.setRawHeader(field.toUtf8(), value.toUtf8());
    request.setTransferTimeout(static_cast<int>(m_timeoutInterval * 1000.0));
    // Qt copies the request's headers (the Authorization among them), cookies and TLS identity
    // onto each redirection: every one is put to followRedirection first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    if (m_url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The roots that the administrator and the user trust through the keychain library
        // join the host's for the agent's own connections.
        for (const platform::Certificate &root : platform::trustedRoots())
            tls.addCaCertificate(QSslCertificate(root.der(), QSsl::Der));
        if (!m_vrqAddressForCredential.isEmpty() && m_delegate) {
            // Qt cannot say when a server asks for a client certificate: the identity is
            // asked for before the connection.
            const auto credential =
                m_delegate->credentialNeededForServerRequest(*this, m_vrqAddressForCredential);
            if (credential && credential->hasIdentity()) {
                tls.setLocalCertificateChain(QList<QSslCertificate>{credential->certificate()} +
                                             credential->chain());
                tls.setPrivateKey(credential->privateKey());
            }
        }
        request.setSslConfiguration(tls);
    }

    QObject::connect(
        manager, &QNetworkAccessManager::authenticationRequired, manager,
        [this](QNetworkReply *, QAuthenticator *authenticator) { answerChallenge(authenticator); });
    QIODevice *bodyDevice = nullptr;
    if (m_fileStream) {
        m_fileStream->close();
        if (m_fileStream->open(QIODevice::ReadOnly))
            bodyDevice = m_fileStream.get();
    }
    QNetworkReply *reply = nullptr;
    if (bodyDevice)
        reply = manager->sendCustomRequest(request, m_method, bodyDevice);
    else if (m_method == "GET" && m_body.isNull())
        reply = manager->get(request);
    else
        reply = manager->sendCustomRequest(request, m_method, m_body);
    m_run->reply = reply;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, manager, [this] { didReceiveResponse(); });
    QObject::connect(reply, &QNetworkReply::readyRead, manager, [this] { didReceiveData(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, manager,
                     [this](qint64 sent, qint64 total) { didSendBodyData(sent, total); });
    QObject::connect(reply, &QNetworkReply::sslErrors, manager,
                     [this, reply](const QList<QSslError> &errors) {
                         if (m_allowInvalidCert)
                             reply->ignoreSslErrors();
                         else
                             m_run->refusedCertificate = errors;
                     });
    QObject::connect(reply, &QNetworkReply::redirected, manager,
                     [this](const QUrl &target) { followRedirection(target); });
    QObject::connect(reply, &QNetworkReply::finished, manager, [this] { didFinish(); });
    // Qt's time-out counts silence only: a server sending a byte now and then would hold an
    // answer's run for ever. An answer kept in memory must come whole within the interval;
    // uploads and downloads into files, which may take long, keep the silence bound alone.
    if (m_downloadFilePath.isEmpty() && !bodyDevice)
        platform::Clock::instance().singleShot(qint64(m_timeoutInterval * 1000.0), manager, [this] {
            if (!m_isCompleted)
                abortWithError(ZUNOError(NSURLErrorDomain, core::ZUNOURLErrors::TimedOut,
                                         {{NSLocalizedDescriptionKey, core::ZUNOURLErrors::TimedOutText}}));
        });
}

void ZUNOHTTPRequest::answerChallenge(QAuthenticator *authenticator)
{
    // A second challenge in one run means the credential failed: it stays unanswered.
    if (m_run->challengeAnswered || m_username.isEmpty() || m_password.isNull())
        return;
    m_run->challengeAnswered = true;
    authenticator->setUser(m_username);
    authenticator->setPassword(m_password);
}

void ZUNOHTTPRequest::followRedirection(const QUrl &target)
{
    if (m_isCompleted)
        return;
    QNetworkReply *reply = m_run->reply;
    if (isSameOrigin(m_url, target)) {
        emit reply->redirectAllowed();
        return;
    }
    // What the request carries was meant for its own server only: a redirection elsewhere is
    // the answer, failing as any status but 200 and 206 does.
    m_run->responseHandled = true;
    const qint64 code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toLongLong();
    m_httpResponse.setResponseCode(code);
    abortWithError(ZUNOError(QString(""), code));
}

void ZUNOHTTPRequest::didReceiveResponse()
{
    QNetworkReply *reply = m_run->reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_isCompleted || m_run->responseHandled || !status.isValid())
        return;
    // A redirection that the request's policy lets Qt follow is no answer yet; one it refuses
    // ends the reply with its error.
    if (isFollowedRedirection(*reply, status.toInt()))
        return;
    m_run->responseHandled = true;
    const qint64 code = status.toLongLong();
    m_httpResponse.setResponseCode(code);
    if (!isSuccessStatus(code)) {
        abortWithError(ZUNOError(QString(""), code));
        return;
    }
    // A part that starts elsewhere than asked would be written where it does not belong; the
    // file keeps what it held for another resume.
    if (core::ZUNOURLErrors::rangeDiffersFromAsked(*reply)) {
        abortWithError(core::ZUNOURLErrors::rangeNotAsked(*reply));
        return;
    }
    if (code == 200 && m_resumeFromLocation >= 1) {
        m_resumeFromLocation = 0;
        startOutputAgain();
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    m_run->lengthKnown = length.isValid();
    if (!m_fileHandle.isOpen() && m_run->lengthKnown && length.toLongLong() > MaxResponseDataSize) {
        abortWithError(tooLargeError());
        return;
    }
    m_expectedContentLength = (m_run->lengthKnown ? length.toULongLong() : 0) + m_resumeFromLocation;
    m_currentDownloadedBytes = m_resumeFromLocation;
}

void ZUNOHTTPRequest::startOutputAgain()
{
    if (m_fileHandle.isOpen())
        initializeOutputFile();
    else
        m_responseData = QByteArray("");
}

void ZUNOHTTPRequest::didReceiveData()
{
    if (m_isCompleted)
        return;
    if (!m_run->responseHandled)
        didReceiveResponse();
    const QByteArray chunk = m_run->reply->readAll();
    if (chunk.isEmpty() || m_isCompleted)
        return;
    if (m_fileHandle.isOpen()) {
        // A file that did not take the body (a full disk) holds no part to resume from: it went.
        ZUNOError fileError;
        if (!m_fileHandle.write(chunk, &fileError)) {
            abortWithError(core::ZUNOURLErrors::cannotWriteToFile(m_downloadFilePath, fileError));
            return;
        }
    } else if (m_responseData.size() + chunk.size() > MaxResponseDataSize) {
        abortWithError(tooLargeError());
        return;
    } else {
        m_responseData.append(chunk);
    }
    m_currentDownloadedBytes += static_cast<quint64>(chunk.size());
    if (!m_run->lengthKnown || m_expectedContentLength == 0) {
        notifyProgress(-1.0);
        return;
    }
    notifyProgress(static_cast<double>(m_currentDownloadedBytes) /
                   static_cast<double>(m_expectedContentLength) * 100.0);
}

void ZUNOHTTPRequest::didSendBodyData(qint64 sent, qint64 total)
{
    if (m_isCompleted || total <= 0)
        return;
    // A body sent again (after a challenge) starts the count anew; it never passes the size.
    m_currentUploadBytes = static_cast<quint64>(std::min(sent, total));
    const double expected =
        static_cast<double>(std::max<quint64>(m_expectedContentLength, static_cast<quint64>(total)));
    notifyProgress(static_cast<double>(m_currentUploadBytes) / expected * 100.0);
}

void ZUNOHTTPRequest::didFinish()
{
    if (m_isCompleted)
        return;
    if (!m_run->responseHandled)
        didReceiveResponse();
    if (m_isCompleted)
        return;
    if (m_run->reply->error() != QNetworkReply::NoError) {
        didFailWithError(errorOfReply());
        return;
    }
    didReceiveData();
    if (m_isCompleted)
        return;
    // A resumed download's answer counts from the offset it was asked for.
    const auto received = static_cast<qint64>(m_currentDownloadedBytes) - m_resumeFromLocation;
    if (core::ZUNOURLErrors::bodyLengthDiffers(*m_run->reply, received))
        didFailWithError(core::ZUNOURLErrors::connectionLost());
    else
        succeed();
}

ZUNOError ZUNOHTTPRequest::errorOfReply() const
{
    const QNetworkReply *reply = m_run->reply;
    const qint64 code =
        core::ZUNOURLErrors::codeOfReply(*reply, m_run->refusedCertificate, m_run->abortedByUs);
    return ZUNOError(NSURLErrorDomain, code, {{NSLocalizedDescriptionKey, reply->errorString()}});
}

void ZUNOHTTPRequest::succeed()
{
    // The whole download takes its name, in one step. A file system may take every write and say
    // only at the sync or the close that it kept none of them: the part went then, as after a
    // write it refused, and the download path keeps what it held.
    ZUNOError closeError;
    if (m_fileHandle.isOpen() && !m_fileHandle.closeOver(m_downloadFilePath, &closeError)) {
        didFailWithError(core::ZUNOURLErrors::cannotWriteToFile(m_downloadFilePath, closeError));
        return;
    }
    m_httpResponse.setBytesDownloaded(m_currentDownloadedBytes);
    m_httpResponse.setBytesUploaded(static_cast<quint64>(m_body.size()));
    if (m_downloadFilePath.isEmpty())
        m_httpResponse.setResponseData(m_responseData);
    completed();
}

void ZUNOHTTPRequest::abortWithError(const ZUNOError &underlying)
{
    didFailWithError(underlying);
    m_run->abortedByUs = true;
    m_run->reply->abort();
}

void ZUNOHTTPRequest::didFailWithError(const ZUNOError &underlying)
{
    // A part with content stays under its own name for a later resume, unless its close failed
    // (it went then); an empty one goes. The download path keeps what it held.
    if (m_fileHandle.isOpen() && platform::seekToEnd(m_fileHandle.descriptor()) == 0)
        m_fileHandle.discard();
    else
        m_fileHandle.close();
    m_httpResponse.setBytesDownloaded(m_currentDownloadedBytes);
    m_httpResponse.setBytesUploaded(static_cast<quint64>(m_body.size()));
    if (m_downloadFilePath.isEmpty())
        m_httpResponse.setResponseData(m_responseData);
    QVariantMap userInfo = underlying.userInfo();
    userInfo.insert(NSLocalizedDescriptionKey,
                    QStringLiteral("Connection failure: \"%1\"").arg(underlying.localizedDescription()));
    m_error = ZUNOError(underlying.domain(), underlying.code(), userInfo);
    m_errored = true;
    if (underlying.code() == UntrustedServerCertificate)
        m_httpResponse.setResponseCode(403);
    completed();
}

void ZUNOHTTPRequest::completed()
{
    m_isCompleted = true;
    if (m_waitLoop)
        m_waitLoop->quit();
    if (m_delegate)
        m_delegate->notifyCompletedForRequest(*this);
}

void ZUNOHTTPRequest::notifyProgress(double percent)
{
    if (m_delegate)
        m_delegate->notifyProgress(percent, *this);
}

} // namespace zuno::agent
