#include "server/ZUNOUrlAsync.h"

#include "core/NSURLRequestWithIgnoreSSL.h"
#include "core/ZUNOLogger.h"
#include "core/ZUNOOsInfo.h"
#include "core/ZUNOURLErrors.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Localized.h"

#include <QApplication>
#include <QAuthenticator>
#include <QMessageBox>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPushButton>
#include <QSslError>
#include <QStringDecoder>
#include <QThread>

#include <atomic>

namespace zuno::server {
namespace {

const QString CertificateInvalidText = QStringLiteral("The certificate for this server is invalid");

// A request's time-out: the longest silence of the server, and for an answer kept in memory also
// the longest the whole request may take.
constexpr int DefaultTimeoutMs = 60 * 1000;

std::atomic<int> s_transferTimeoutMs{DefaultTimeoutMs};
// -1 until the system version has been asked, then 0 or 1.
std::atomic<int> s_osx105{-1};

QMutex s_prompterMutex;
ZUNOUrlAsync::InvalidSslPrompter s_prompter;

bool systemIsOlderThan106()
{
    int known = s_osx105.load();
    if (known < 0) {
        uint major = 0, minor = 0, bugFix = 0;
        core::ZUNOOsInfo::getSystemVersionMajor(&major, &minor, &bugFix);
        const QString version = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bugFix);
        known = core::ZUNOOsInfo::isVersion(version, QStringLiteral("10.6")) ? 0 : 1;
        s_osx105.store(known);
    }
    return known == 1;
}

void logChallenge(const QString &method)
{
    core::ZUNOLogger(false).log(
        QStringLiteral("didReceiveAuthenticationChallenge authenticationMethod = %1").arg(method));
}

// "scheme://host[:port]path" of url: the server as messages name it, without the query.
QString serverText(const QUrl &url)
{
    const QString port = url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString();
    return url.scheme() + QStringLiteral("://") + url.host() + port + url.path();
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// Adds value to what the request holds under name, joined with a comma.
void addHeaderValue(QNetworkRequest &request, const QByteArray &name, const QByteArray &value)
{
    request.setRawHeader(name, request.hasRawHeader(name) ? request.rawHeader(name) + ',' + value : value);
}

// A reply with an HTTP status is an answer, whatever the status: Qt's content and server
// "errors" carry the server's page.
bool isAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    return error == QNetworkReply::NoError || (error > 200 && error < 300) || (error > 400 && error < 500);
}

bool askWithMessageBox(const QString &title, const QString &message)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setText(title);
    box.setInformativeText(message);
    QPushButton *yes = box.addButton(platform::localized(QStringLiteral("Yes")), QMessageBox::YesRole);
    box.addButton(platform::localized(QStringLiteral("No")), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

ZUNOError kesmarError(const QString &message)
{
    return ZUNOError::withMessage(ZUNOKesmarErrorDomain, ZUNOKesmarErrorCode, message);
}

} // namespace

struct ZUNOUrlAsync::Run {
    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkReply *reply = nullptr;
    QList<QMetaObject::Connection> connections;
    bool responseStarted = false;
    bool challengeAnswered = false;
    QList<QSslError> refusedCertificate;
};

ZUNOUrlAsync::ZUNOUrlAsync(QObject *parent)
    : QObject(parent), m_isOsx105(systemIsOlderThan106()), m_run(std::make_unique<Run>())
{
}

ZUNOUrlAsync::~ZUNOUrlAsync()
{
    abortRequest();
    // A manager of another thread goes on that thread.
    if (m_run->manager && m_run->manager->thread() != QThread::currentThread())
        m_run->manager.release()->deleteLater();
}

void ZUNOUrlAsync::startAsyncUrlGet()
{
    start(false);
}

void ZUNOUrlAsync::startAsyncUrlPost()
{
    start(true);
}

void ZUNOUrlAsync::start(bool post)
{
    abortRequest();
    m_promptedForInvalidSsl = false;
    if (post)
        m_responseData = QByteArray("");
    if (m_pathForDownloadedData.isEmpty()) {
        m_responseData = QByteArray("");
    } else if (!initializeOutputFile()) {
        fail(kesmarError(QStringLiteral("Unable to initialize output file %1").arg(m_pathForDownloadedData)));
        return;
    }
    send(post);
}

// Drops the request under way without a word to the delegate, and what it wrote: a download
// cut short leaves the download path as it was.
void ZUNOUrlAsync::abortRequest()
{
    m_fileHandle.discard();
    QNetworkReply *reply = std::exchange(m_run->reply, nullptr);
    for (const QMetaObject::Connection &connection : std::exchange(m_run->connections, {}))
        QObject::disconnect(connection);
    if (!reply)
        return;
    reply->abort();
    reply->deleteLater();
}

void ZUNOUrlAsync::send(bool post)
{
    if (!m_run->manager || m_run->manager->thread() != QThread::currentThread()) {
        if (m_run->manager)
            m_run->manager.release()->deleteLater();
        m_run->manager = std::make_unique<QNetworkAccessManager>();
        QObject::connect(m_run->manager.get(), &QNetworkAccessManager::authenticationRequired,
                         m_run->manager.get(), [this](QNetworkReply *reply, QAuthenticator *authenticator) {
                             answerChallenge(reply, authenticator);
                         });
    }
    QNetworkRequest request(m_url);
    request.setTransferTimeout(s_transferTimeoutMs.load());
    if (post && m_bodyIsXmlData)
        request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    for (auto it = m_headerFields.cbegin(); it != m_headerFields.cend(); ++it)
        addHeaderValue(request, it.key().toUtf8(), it.value().toString().toUtf8());
    // Without a type of its own Qt would guess this one, with a warning.
    if (post && !request.hasRawHeader("Content-Type"))
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    m_run->responseStarted = false;
    m_run->challengeAnswered = false;
    m_run->refusedCertificate.clear();
    QNetworkReply *reply = post ? m_run->manager->post(request, m_body) : m_run->manager->get(request);
    m_run->reply = reply;
    listen(reply);
    // Qt's time-out counts silence only: a server sending a byte now and then would hold the
    // request for ever. An answer kept in memory must come whole within the time-out; a download
    // into a file, which may be long, keeps the silence bound alone.
    if (!m_fileHandle.isOpen())
        platform::Clock::instance().singleShot(request.transferTimeout(), reply,
                                               [self = QPointer<ZUNOUrlAsync>(this), reply] {
                                                   if (self)
                                                       self->deadlinePassed(reply);
                                               });
}

void ZUNOUrlAsync::deadlinePassed(QNetworkReply *reply)
{
    if (reply != m_run->reply)
        return;
    abortRequest();
    m_responseData = QByteArray("");
    fail(ZUNOError::withMessage(NSURLErrorDomain, core::ZUNOURLErrors::TimedOut,
                                core::ZUNOURLErrors::TimedOutText));
}

void ZUNOUrlAsync::listen(QNetworkReply *reply)
{
    QObject *context = m_run->manager.get();
    m_run->connections = {
        QObject::connect(reply, &QNetworkReply::encrypted, context,
                         [] { logChallenge(QStringLiteral("NSURLAuthenticationMethodServerTrust")); }),
        QObject::connect(reply, &QNetworkReply::sslErrors, context,
                         [this, reply](const QList<QSslError> &errors) { decideTrust(reply, errors); }),
        QObject::connect(reply, &QNetworkReply::redirected, context,
                         [this] { m_run->responseStarted = false; }),
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context,
                         [this, reply] { didReceiveResponse(reply); }),
        QObject::connect(reply, &QNetworkReply::readyRead, context, [this, reply] { didReceiveData(reply); }),
        QObject::connect(reply, &QNetworkReply::finished, context, [this, reply] { didFinish(reply); }),
    };
}

// Credentials go to the origin of url only, once per request: a second challenge means they
// were refused, and the server's answer to the unanswered challenge is then delivered.
void ZUNOUrlAsync::answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator)
{
    if (reply != m_run->reply || m_username.isEmpty() || m_password.isEmpty())
        return;
    logChallenge(QStringLiteral("NSURLAuthenticationMethodHTTPBasic"));
    if (m_run->challengeAnswered || !sameOrigin(reply->url(), m_url))
        return;
    m_run->challengeAnswered = true;
    authenticator->setUser(m_username);
    authenticator->setPassword(m_password);
}

void ZUNOUrlAsync::decideTrust(QNetworkReply *reply, const QList<QSslError> &errors)
{
    const bool accepted = (!m_isOsx105 && m_allowInvalidCert) ||
                          core::NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(m_url.host());
    if (accepted) {
        reply->ignoreSslErrors();
        return;
    }
    m_run->refusedCertificate = errors;
}

void ZUNOUrlAsync::didReceiveResponse(QNetworkReply *reply)
{
    if (m_run->responseStarted || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    m_run->responseStarted = true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    m_expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    m_currentDownloadedBytes = 0;
    m_responseData = QByteArray("");
    // A part that starts elsewhere than asked would be taken for the body's start.
    if (core::ZUNOURLErrors::rangeDiffersFromAsked(*reply))
        failTransfer(core::ZUNOURLErrors::rangeNotAsked(*reply));
}

// Stores what has arrived; false when nothing had, or when the run ended on it: an answer that
// outgrew what is kept in memory (DataLengthExceedsMaximum), a range not asked for, a download
// file that did not take it.
bool ZUNOUrlAsync::takeData(QNetworkReply *reply)
{
    didReceiveResponse(reply);
    if (reply != m_run->reply)
        return false;
    // A reply that failed is closed already.
    const QByteArray chunk = reply->isReadable() ? reply->readAll() : QByteArray();
    if (chunk.isEmpty())
        return false;
    if (m_fileHandle.isOpen()) {
        ZUNOError error;
        if (!writeToOutputFile(chunk, &error)) {
            failTransfer(core::ZUNOURLErrors::cannotWriteToFile(m_pathForDownloadedData,
                                                                error.localizedDescription()));
            return false;
        }
    } else if (m_responseData.size() + chunk.size() > core::ZUNOURLErrors::MaxResponseDataSize) {
        m_responseData = QByteArray("");
        failTransfer(ZUNOError::withMessage(NSURLErrorDomain, core::ZUNOURLErrors::DataLengthExceedsMaximum,
                                            core::ZUNOURLErrors::DataLengthExceedsMaximumText));
        return false;
    } else {
        m_responseData.append(chunk);
    }
    m_currentDownloadedBytes += chunk.size();
    return true;
}

void ZUNOUrlAsync::didReceiveData(QNetworkReply *reply)
{
    if (!takeData(reply) || !m_delegate)
        return;
    const double percent = m_expectedContentLength < 2
                               ? -1.0
                               : double(m_currentDownloadedBytes) * 100.0 / double(m_expectedContentLength);
    m_delegate->urlAsyncProgress(percent);
}

void ZUNOUrlAsync::didFinish(QNetworkReply *reply)
{
    takeData(reply);
    // The run ended while its last data was taken.
    if (reply != m_run->reply)
        return;
    m_run->reply = nullptr;
    for (const QMetaObject::Connection &connection : std::exchange(m_run->connections, {}))
        QObject::disconnect(connection);
    reply->deleteLater();
    if (!isAnswer(*reply)) {
        failTransfer(transportError(*reply));
        return;
    }
    if (core::ZUNOURLErrors::bodyLengthDiffers(*reply, m_currentDownloadedBytes)) {
        failTransfer(core::ZUNOURLErrors::connectionLost());
        return;
    }
    finishLoading();
}

void ZUNOUrlAsync::finishLoading()
{
    // A file system may take every write and say only at the close that it kept none of them.
    ZUNOError closeError;
    if (!m_fileHandle.close(&closeError)) {
        fail(core::ZUNOURLErrors::cannotWriteToFile(m_pathForDownloadedData, closeError));
        return;
    }
    const QString text = convertDataToString(m_responseData);
    if (text.contains(QLatin1String("Bad username or password"))) {
        fail(std::nullopt);
        return;
    }
    if (text.contains(QLatin1String("HTTP Status 404"))) {
        fail(kesmarError(QStringLiteral("The server %1 was unavailable (404 error)").arg(serverText(m_url))));
        return;
    }
    const QByteArray data = m_responseData;
    if (m_delegate)
        m_delegate->urlAsyncCompleted(data);
}

void ZUNOUrlAsync::fail(const std::optional<ZUNOError> &error)
{
    m_fileHandle.discard();
    if (m_delegate)
        m_delegate->urlAsyncError(error);
}

void ZUNOUrlAsync::failTransfer(const ZUNOError &error)
{
    // What arrived of a body that did not come whole is no download.
    abortRequest();
    fail(error);
}

ZUNOError ZUNOUrlAsync::transportError(const QNetworkReply &reply) const
{
    const QString text = reply.errorString();
    // The client's own aborts end a run without a report, so a cancel here is Qt's time-out.
    const qint64 code = core::ZUNOURLErrors::codeOfReply(reply, m_run->refusedCertificate, false);
    if (reply.error() == QNetworkReply::SslHandshakeFailedError && !m_run->refusedCertificate.isEmpty())
        return ZUNOError::withMessage(NSURLErrorDomain, code,
                                      CertificateInvalidText + QStringLiteral(". ") + text);
    return ZUNOError::withMessage(NSURLErrorDomain, code, text);
}

QString ZUNOUrlAsync::convertDataToString(const QByteArray &data)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data);
}

bool ZUNOUrlAsync::isInvalidSsl(const ZUNOError &error) const
{
    const qint64 code = error.code();
    if (code == -1012 || (code >= -1205 && code <= -1201))
        return true;
    if (m_allowInvalidCert)
        return false;
    const QString description = error.localizedDescription();
    return description.contains(CertificateInvalidText) ||
           description == QLatin1String("bad server certificate");
}

bool ZUNOUrlAsync::checkIfUserAcceptsInvalidSsl()
{
    const QString server = serverText(m_url);
    const QString title = platform::localizedFormat(
        QStringLiteral("Cannot verify the identity of the server at \"%@\"."), {server});
    const QString message = platform::localizedFormat(
        QStringLiteral(
            "The certificate for this server is invalid. You might be connecting to a server that is "
            "pretending to be \"%@\", which could put your confidential information at risk. Would "
            "you like to connect to the server anyway?"),
        {server});
    m_promptedForInvalidSsl = true;
    InvalidSslPrompter prompter;
    {
        QMutexLocker lock(&s_prompterMutex);
        prompter = s_prompter;
    }
    return prompter ? prompter(title, message) : askWithMessageBox(title, message);
}

bool ZUNOUrlAsync::initializeOutputFile()
{
    // Whatever is at the path (a link included, never followed) stays until the download is
    // whole, and is replaced then.
    return m_fileHandle.open(m_pathForDownloadedData, platform::OutputFile::Creation::Replace, 0644);
}

bool ZUNOUrlAsync::writeToOutputFile(const QByteArray &chunk, ZUNOError *error)
{
    ZUNOError fileError;
    if (m_fileHandle.write(chunk, &fileError))
        return true;
    // The reason alone: the caller names the file.
    setError(error, platform::posixError(int(fileError.code())));
    return false;
}

void ZUNOUrlAsync::setInvalidSslPrompter(InvalidSslPrompter prompter)
{
    QMutexLocker lock(&s_prompterMutex);
    s_prompter = std::move(prompter);
}

void ZUNOUrlAsync::setTransferTimeoutForTesting(int milliseconds)
{
    s_transferTimeoutMs.store(milliseconds);
}

void ZUNOUrlAsync::resetOsVersionCacheForTesting()
{
    s_osx105.store(-1);
}

} // namespace zuno::server
