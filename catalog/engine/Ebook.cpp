#include "catalog/engine/Ebook.h"

#include "catalog/engine/ZUNOPolicyOutput.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "core/NSURLRequestWithIgnoreSSL.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOProgressUpdater.h"
#include "core/ZUNOURLErrors.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/StringValues.h"
#include "platform/Trace.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>

#include <cmath>

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;
using zuno::platform::RunLoop;

namespace {

const QString ReaderIdentifier = QStringLiteral("com.apple.iBooksX");
const QString TextEditorIdentifier = QStringLiteral("com.apple.TextEdit");
const QString StoreBookType = QStringLiteral("iBookstore");
const QString InHouseBookType = QStringLiteral("in-house");
const QString DefaultStoreHost = QStringLiteral("itunes.apple.com");
// The user's Books library, as the reader keeps it.
const QString BooksLibrary =
    QStringLiteral("~/Library/Containers/com.apple.BKAgentService/Data/Documents/iBooks/Books/Books.plist");

// What the network side may hold for the item, and the piece read from it at a time. A reply
// that may buffer without bound grows its buffer while the main thread is busy, and each read
// of all of it then copies into fresh memory that the system must map page by page: the busier
// the machine, the more each byte costs. Small pieces through one buffer stay in the cache.
constexpr qint64 kDownloadBufferBytes = 1024 * 1024;
constexpr qint64 kDownloadPieceBytes = 256 * 1024;

std::mutex g_storeHostMutex;
QString g_storeHost;

// A quoted-string's content, its backslash escapes resolved.
QByteArray unquotedValue(const QByteArray &value)
{
    if (!value.startsWith('"'))
        return value;
    QByteArray text;
    for (qsizetype i = 1; i < value.size() && value.at(i) != '"'; ++i) {
        if (value.at(i) == '\\' && i + 1 < value.size())
            ++i;
        text += value.at(i);
    }
    return text;
}

// A Content-Disposition header's parameters, split at the semicolons outside quotes; names in
// lower case.
QHash<QByteArray, QByteArray> dispositionParameters(const QByteArray &header)
{
    QList<QByteArray> parts(1);
    bool quoted = false;
    for (qsizetype i = 0; i < header.size(); ++i) {
        const char c = header.at(i);
        if (c == ';' && !quoted) {
            parts.append(QByteArray());
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && quoted && i + 1 < header.size()) {
            // The escape stays for unquotedValue; the escaped character ends nothing.
            parts.last() += c;
            parts.last() += header.at(++i);
            continue;
        }
        parts.last() += c;
    }
    QHash<QByteArray, QByteArray> parameters;
    for (const QByteArray &part : parts) {
        const qsizetype equals = part.indexOf('=');
        if (equals > 0)
            parameters.insert(part.left(equals).trimmed().toLower(),
                              unquotedValue(part.mid(equals + 1).trimmed()));
    }
    return parameters;
}

// The file name a Content-Disposition header suggests: "filename*" (charset'language'text,
// UTF-8 or ISO-8859-1) before "filename"; null when it names none.
QString contentDispositionFileName(const QByteArray &header)
{
    const auto parameters = dispositionParameters(header);
    const QList<QByteArray> extended = parameters.value("filename*").split('\'');
    if (extended.size() == 3) {
        const QByteArray text = QByteArray::fromPercentEncoding(extended.at(2));
        const QByteArray charset = extended.at(0).toLower();
        if (charset == "utf-8")
            return QString::fromUtf8(text);
        if (charset == "iso-8859-1")
            return QString::fromLatin1(text);
    }
    const QByteArray plain = parameters.value("filename");
    return plain.isEmpty() ? QString() : QString::fromUtf8(plain);
}

// The last component of a URL's path; "" when it has none.
QString lastPathComponent(const QUrl &url)
{
    const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QStringLiteral("") : parts.constLast();
}

// The name a book is saved under, as one path component; null when nothing usable is left.
QString bookFileName(const QString &candidate)
{
    const QString component = candidate.section(QLatin1Char('/'), -1);
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
        return {};
    return component;
}

// The row's error for what the book's file refused: its words name the file and why.
ZUNOError fileError(const ZUNOError &refused)
{
    return ZUNOError::withMessage(dl::CoreErrorsDomain, -1, refused.localizedDescription());
}

} // namespace

std::shared_ptr<Ebook> Ebook::fromUrl(const QString &link)
{
    std::shared_ptr<Ebook> item(new Ebook);
    item->setOvUrl(link);
    item->setEntityType(dl::EBookEntity);
    item->setRequestType(dl::ProcessProfileRequest);
    return item;
}

Ebook::~Ebook() = default;

QString Ebook::storeHost()
{
    std::lock_guard lock(g_storeHostMutex);
    return g_storeHost.isEmpty() ? DefaultStoreHost : g_storeHost;
}

void Ebook::setStoreHost(const QString &host)
{
    std::lock_guard lock(g_storeHostMutex);
    g_storeHost = host;
}

int Ebook::segmentsForFirstChunk(float downloaded, float size)
{
    // A quotient outside the int range would make the cast undefined, and a tiny first chunk
    // of a large book would ask for hundreds of thousands of segments.
    const float quotient = 100.0f / (downloaded / size);
    if (!std::isfinite(quotient) || quotient <= 0.0f)
        return 0;
    return int(std::min(quotient, float(policyoutput::kMaxSteps)));
}

QString Ebook::suggestedNameFromResponse(const QByteArray &contentDisposition, const QUrl &url)
{
    const QString name = contentDispositionFileName(contentDisposition);
    return name.isEmpty() ? lastPathComponent(url) : name;
}

QUrl Ebook::fileUrl() const
{
    std::lock_guard lock(m_bookMutex);
    return m_fileUrl;
}

void Ebook::setFileUrl(const QUrl &url)
{
    std::lock_guard lock(m_bookMutex);
    m_fileUrl = url;
}

QString Ebook::suggestedName() const
{
    std::lock_guard lock(m_bookMutex);
    return m_suggestedName;
}

QString Ebook::downloadedPath() const
{
    std::lock_guard lock(m_bookMutex);
    return m_downloadedPath;
}

QString Ebook::state() const
{
    std::lock_guard lock(m_bookMutex);
    return m_state;
}

void Ebook::setState(const QString &state)
{
    std::lock_guard lock(m_bookMutex);
    m_state = state;
}

std::optional<qint64> Ebook::appleID() const
{
    std::lock_guard lock(m_bookMutex);
    return m_appleID;
}

QString Ebook::bookType() const
{
    return fileUrl().toString(QUrl::FullyEncoded).contains(storeHost()) ? StoreBookType : InHouseBookType;
}

bool Ebook::isStoreBook() const
{
    return bookType() == StoreBookType;
}

QString Ebook::parseNameFromUrl() const
{
    return isStoreBook() ? QStringLiteral("") : lastPathComponent(fileUrl());
}

std::optional<qint64> Ebook::getAppleIdFromUrl() const
{
    if (!isStoreBook())
        return std::nullopt;
    const QString last = fileUrl().path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    return zuno::platform::StringValues::integerValue(QString(last).remove(QStringLiteral("id")));
}

QString Ebook::iBooksPath() const
{
    return zuno::platform::UrlOpener::instance().applicationForBundleIdentifier(ReaderIdentifier);
}

QImage Ebook::defaultImage() const
{
    auto *services = AppServices::instance();
    return services ? services->imageNamed(QStringLiteral("InHouseeBook.icns")) : QImage();
}

double Ebook::percentComplete()
{
    const QString current = state();
    if (current == QLatin1String("initialized"))
        return 1.0;
    if (current == QLatin1String("downloading"))
        return double(100.0f * m_downloadedAmount.load() / m_downloadSize.load());
    if (current == QLatin1String("opening"))
        return 99.0;
    return 100.0;
}

void Ebook::run()
{
    startup();
    startMDMAction();
}

void Ebook::requestMDMAction()
{
    startFeedbackTimer();
    requestMDMActionFromDaemon(false);
}

void Ebook::handleError(const ZUNOError &error)
{
    const bool invitationNeeded = errorCode() == dl::VppInvitationNeededCode;
    const QString location = redirectURL();
    if (invitationNeeded && !waitingForVpp() && !location.isEmpty()) {
        if (isIbooksInstalled()) {
            promptForVpp();
        } else {
            throwNoIbooksMessageForBookAtPath(QStringLiteral(""));
            complete();
        }
        removeObservers();
    } else if (!invitationNeeded && !location.isEmpty()) {
        // The book's location is the normal answer, not a failure: its ErrorMsg is no
        // failure text for the row.
        setErrorMsg({});
        setFileUrl(QUrl(location));
        setName(parseNameFromUrl());
        {
            const auto identifier = getAppleIdFromUrl();
            std::lock_guard lock(m_bookMutex);
            m_appleID = identifier;
        }
        RunLoop::runOnMainThreadAndWait([this] { launchEbook(); });
        fetchImageAndNameInBackground();
    } else {
        setInstallError(error);
        kill();
        complete();
    }
}

void Ebook::handlePolicyError(const ZUNOError &error)
{
    setInstallError(error);
    complete();
}

void Ebook::launchEbook()
{
    if (isStoreBook())
        openIBooksStoreBook();
    else
        downloadFromVRQ();
}

void Ebook::failWith(const ZUNOError &error)
{
    setInstallError(error);
    kill();
    complete();
}

void Ebook::downloadFromVRQ()
{
    setState(QStringLiteral("downloading"));
    updateItunesView(localizedString(QStringLiteral("DOWNLOADING_WITH_NAME")).arg(name()));
    const QUrl url = fileUrl();
    // Only a web address is downloaded: a file or other link from the answer is no book.
    if (!isWebLink(url)) {
        failWith(ZUNOError(QStringLiteral("no url"), 404));
        return;
    }
    m_received = 0;
    m_responseSeen = false;
    auto *network = new QNetworkAccessManager;
    QNetworkReply *reply = network->get(QNetworkRequest(url));
    reply->setReadBufferSize(kDownloadBufferBytes);
    // The manager serves this one download and goes after it.
    QObject::connect(reply, &QObject::destroyed, network, &QObject::deleteLater);
    m_connection = reply;
    // The download holds the item until it ends, as a connection holds its delegate.
    const auto self = std::static_pointer_cast<Ebook>(shared_from_this());
    auto refused = std::make_shared<QList<QSslError>>();
    QObject::connect(
        reply, &QNetworkReply::sslErrors, reply, [reply, refused](const QList<QSslError> &errors) {
            if (zuno::core::NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(reply->url().host()))
                reply->ignoreSslErrors();
            else
                *refused = errors;
        });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [self, reply] { self->didReceiveData(*reply); });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [self, reply, refused] { self->downloadEnded(*reply, *refused); });
}

bool Ebook::didReceiveResponse(QNetworkReply &reply)
{
    m_responseSeen = true;
    {
        std::lock_guard lock(m_bookMutex);
        if (m_suggestedName.isNull())
            m_suggestedName = suggestedNameFromResponse(reply.rawHeader("Content-Disposition"), reply.url());
    }
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    m_downloadSize = length.isValid() ? length.toFloat() : -1.0f;
    m_received = 0;
    // An error page is no book: the end of the reply reports it.
    if (reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400)
        return false;
    const QString suggested = suggestedName();
    const QString fileName = bookFileName(suggested.isEmpty() ? name() : suggested);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    if (fileName.isNull()) {
        didFailWithError(ZUNOError::withMessage(dl::CoreErrorsDomain, -1,
                                                QStringLiteral("The book has no usable file name.")));
        return false;
    }
    // The book is written beside its final place and replaces a file of its name only when
    // it is whole on the disk.
    const QString path = folder + QLatin1Char('/') + fileName;
    ZUNOError refused;
    if (!m_file.open(path, zuno::platform::OutputFile::Creation::Replace, 0644, &refused)) {
        didFailWithError(fileError(refused));
        return false;
    }
    std::lock_guard lock(m_bookMutex);
    m_downloadedPath = path;
    return true;
}

void Ebook::didReceiveData(QNetworkReply &reply)
{
    if (!isExecuting() || (!m_responseSeen && !didReceiveResponse(reply)) || !m_file.isOpen()) {
        reply.readAll();
        return;
    }
    if (m_piece.isEmpty())
        m_piece.resize(kDownloadPieceBytes);
    qint64 received = 0;
    for (qint64 count; (count = reply.read(m_piece.data(), m_piece.size())) > 0; received += count) {
        ZUNOError refused;
        if (!m_file.write(QByteArray::fromRawData(m_piece.constData(), count), &refused)) {
            didFailWithError(fileError(refused));
            return;
        }
    }
    if (received == 0)
        return;
    m_received += received;
    m_downloadedAmount = float(m_received);
    const auto updater = progressUpdater();
    if (updater && updater->progressSegments().size() == 1)
        checkProgressSegments(segmentsForFirstChunk(m_downloadedAmount, m_downloadSize));
    sendProgressChange();
    if (updater)
        updater->nextSegment();
}

void Ebook::downloadEnded(QNetworkReply &reply, const QList<QSslError> &refused)
{
    reply.deleteLater();
    if (m_connection != &reply)
        return; // stopped on purpose: its end reports nothing
    m_connection = nullptr;
    if (!isExecuting()) {
        // Stopped by the user: nothing is kept or opened.
        discardDownload();
        return;
    }
    if (reply.error() != QNetworkReply::NoError) {
        didFailWithError(ZUNOError::withMessage(zuno::core::NSURLErrorDomain,
                                                zuno::core::ZUNOURLErrors::codeOfReply(reply, refused, false),
                                                reply.errorString()));
        return;
    }
    didReceiveData(reply);
    if (!m_responseSeen && !didReceiveResponse(reply))
        return;
    if (!m_file.isOpen())
        return;
    if (zuno::core::ZUNOURLErrors::bodyLengthDiffers(reply, m_received)) {
        didFailWithError(zuno::core::ZUNOURLErrors::connectionLost());
        return;
    }
    connectionDidFinishLoading();
}

void Ebook::didFailWithError(const ZUNOError &error)
{
    stopDownload();
    if (!isExecuting())
        return;
    setInstallError(error);
    displayErrorPopup();
    kill();
    complete();
}

void Ebook::discardDownload()
{
    m_file.discard();
    m_piece = QByteArray();
}

void Ebook::stopDownload()
{
    if (const QPointer<QNetworkReply> reply = std::exchange(m_connection, nullptr))
        reply->abort();
    discardDownload();
}

void Ebook::connectionDidFinishLoading()
{
    m_piece = QByteArray();
    // A file system may take every write and say only at the sync or the close that it kept
    // none of them: the book is gone then.
    ZUNOError refused;
    if (!m_file.close(&refused)) {
        didFailWithError(fileError(refused));
        return;
    }
    open();
    complete();
}

void Ebook::open()
{
    setState(QStringLiteral("opening"));
    updateItunesView(localizedString(QStringLiteral("OPENING_WITH_NAME")).arg(name()));
    const QString path = downloadedPath();
    if (isIbooksInstalled())
        runOpenTool({QStringLiteral("-b"), ReaderIdentifier, path});
    else
        openBookWithoutIBooksAtPath(path);
}

void Ebook::openBookWithoutIBooksAtPath(const QString &path)
{
    const QString viewer = getAppPreferencePathForFile(path);
    // The text editor shows a book as text: no reader either.
    const QString editor =
        zuno::platform::UrlOpener::instance().applicationForBundleIdentifier(TextEditorIdentifier);
    if (!viewer.isEmpty() && viewer != editor)
        runOpenTool({path});
    else
        throwNoIbooksMessageForBookAtPath(path);
}

QString Ebook::getAppPreferencePathForFile(const QString &path) const
{
    return zuno::platform::UrlOpener::instance().defaultApplicationForFile(path);
}

void Ebook::openIBooksStoreBook()
{
    updateItunesView(localizedString(QStringLiteral("OPENING_WITH_NAME")).arg(name()));
    if (isIbooksInstalled())
        openWithIbooks();
    else
        throwNoIbooksMessageForBookAtPath(QStringLiteral(""));
    complete();
}

void Ebook::openWithIbooks()
{
    const QString path = currentIbookFilePath();
    if (!path.isEmpty()) {
        runOpenTool({QStringLiteral("-b"), ReaderIdentifier, path});
        return;
    }
    const QUrl location = fileUrl();
    // The link goes to the desktop's opener: only a store web address becomes one.
    if (!isWebLink(location)) {
        ZUNO_TRACE_ERROR(
            QStringLiteral("Not opening the book's location %1: not a web address").arg(location.toString()));
        return;
    }
    QString link = location.toString(QUrl::FullyEncoded);
    link.replace(QStringLiteral("https"), QStringLiteral("itms-bookss"));
    link.replace(QStringLiteral("http"), QStringLiteral("itms-bookss"));
    runOpenTool({link});
}

QString Ebook::currentIbookFilePath() const
{
    const auto identifier = appleID();
    const QString wanted = identifier ? QString::number(*identifier) : QString();
    const QVariantList books = zuno::platform::readPropertyList(zuno::platform::mapPath(BooksLibrary))
                                   .toMap()
                                   .value(QStringLiteral("Books"))
                                   .toList();
    for (const QVariant &book : books) {
        const QVariantMap entry = book.toMap();
        if (!wanted.isNull() && entry.value(QStringLiteral("itemId")).toString() == wanted)
            return entry.value(QStringLiteral("path")).toString();
    }
    return QStringLiteral("");
}

void Ebook::throwNoIbooksMessageForBookAtPath(const QString &path)
{
    setErrorMsg(localizedString(QStringLiteral("FAILED_TO_INSTALL")).arg(nameForMessages()));
    setInstallError(ZUNOError(dl::CoreErrorsDomain, -1));
    displayErrorPopup(localizedString(QStringLiteral("NO_EBOOK_READER_HEADING")),
                      path.isEmpty() ? localizedString(QStringLiteral("NO_EBOOK_READER_BODY_FOR_BOOKSTORE"))
                                     : localizedString(QStringLiteral("NO_EBOOK_READER_BODY")).arg(path));
}

void Ebook::displayErrorPopup() const
{
    displayErrorPopup(localizedString(QStringLiteral("EBOOK_INSTALL_ERROR_HEADING")),
                      localizedString(QStringLiteral("FAILED_TO_OPEN")).arg(nameForMessages()),
                      storedFailureText());
}

void Ebook::complete()
{
    if (!isExecuting())
        return;
    removeObservers();
    setExecuting(false);
    setWaitingForVpp(false);
    updateItunesView(localizedString(QStringLiteral("CLEANING_UP")));
    if (const auto updater = progressUpdater())
        updater->nextSegment();
    setState(QStringLiteral("complete"));
    sendCompleted(std::nullopt);
    // A download the user stopped ends here, unopened and not kept.
    RunLoop::runOnMainThread(
        [self = std::static_pointer_cast<Ebook>(shared_from_this())] { self->stopDownload(); });
}

void Ebook::runOpenTool(const QStringList &arguments)
{
    // Waited for; the tool's answer is not looked at.
    zuno::core::ZUNOLocalTask(QStringLiteral("/usr/bin/open"), arguments).runWithError();
}

} // namespace ovane
