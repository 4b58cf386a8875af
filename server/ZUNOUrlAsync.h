#pragma once
// One HTTP GET or POST against the management server, reported to a delegate: header fields
// added by the caller, HTTP Basic credentials, the server's certificate trusted or not, the
// body kept in memory (at most ZUNOURLErrors::MaxResponseDataSize: a longer answer fails with
// DataLengthExceedsMaximum) or written to a file, progress, and the server's bad-credentials
// and 404 pages recognised by their text. A request fails with the time-out (-1001) when the
// server stays silent for its time-out (60 s), and an answer kept in memory also when it has not
// come whole within that time (read from the process's Clock); a download into a file may take
// longer.
//
// Threads: a start makes the object's network manager on the calling thread, and every
// callback arrives there, from its event loop. One request at a time: a start while one runs
// aborts it without any callback. The delegate may drop the object inside a callback (with
// deleteLater): the object touches nothing after calling out.
//
// Trust is decided for each reply: an untrusted certificate is accepted only when this
// object's allowInvalidCert is on, or when a host has set the process-wide switch
// (NSURLRequestWithIgnoreSSL); a start never changes that switch. Credentials go only to the
// origin of url, at most once per request, and are kept by nobody beyond this object.

#include "core/ZUNOURLErrors.h"
#include "platform/OutputFile.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QAuthenticator;
class QSslError;

namespace zuno::server {

// The domain of the platform's URL loading errors (core/ZUNOURLErrors.h), and of this class's
// own errors.
using core::NSURLErrorDomain;
inline const QString ZUNOKesmarErrorDomain = QStringLiteral("ZUNOSoftware/Kesmar");
inline constexpr qint64 ZUNOKesmarErrorCode = 10;

// Receives what a ZUNOUrlAsync reports; every method is optional.
class ZUNOUrlAsynDelegate {
public:
    virtual ~ZUNOUrlAsynDelegate() = default;
    // The load finished; the body in memory (empty when it went to a file).
    virtual void urlAsyncCompleted(const QByteArray &data) { (void)data; }
    // The load failed; no error (nullopt) for the server's bad-credentials page.
    virtual void urlAsyncError(const std::optional<ZUNOError> &error) { (void)error; }
    // Percent received, or -1.0 when the server gives no usable length.
    virtual void urlAsyncProgress(double percent) { (void)percent; }
};

class ZUNOUrlAsync : public QObject {
public:
    // Asks the user whether to trust a server (title, message); true for "Yes".
    using InvalidSslPrompter = std::function<bool(const QString &title, const QString &message)>;

    explicit ZUNOUrlAsync(QObject *parent = nullptr);
    ~ZUNOUrlAsync() override;

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    QByteArray body() const { return m_body; }
    void setBody(const QByteArray &body) { m_body = body; }
    bool bodyIsXmlData() const { return m_bodyIsXmlData; }
    void setBodyIsXmlData(bool xml) { m_bodyIsXmlData = xml; }
    bool allowInvalidCert() const { return m_allowInvalidCert; }
    void setAllowInvalidCert(bool allow) { m_allowInvalidCert = allow; }
    // A host's own path, used as given: whatever is there is replaced once the download is
    // whole, and stays as it was when the download fails or is dropped (a new start, the
    // object's end).
    QString pathForDownloadedData() const { return m_pathForDownloadedData; }
    void setPathForDownloadedData(const QString &path) { m_pathForDownloadedData = path; }
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    ZUNOUrlAsynDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOUrlAsynDelegate *delegate) { m_delegate = delegate; } // not owned
    // Header name -> value; each is added to what the request already holds.
    QVariantMap &headerFields() { return m_headerFields; }
    qint64 currentDownloadedBytes() const { return m_currentDownloadedBytes; }
    qint64 expectedContentLength() const { return m_expectedContentLength; }
    bool promptedForInvalidSsl() const { return m_promptedForInvalidSsl; }
    QByteArray responseData() const { return m_responseData; }
    // The system is older than 10.6: only the process-wide switch can accept a certificate.
    bool isOsx105() const { return m_isOsx105; }

    void startAsyncUrlGet();
    void startAsyncUrlPost();

    // UTF-8 when the bytes are valid UTF-8, else ISO Latin-1, which reads every byte.
    static QString convertDataToString(const QByteArray &data);
    // Whether error says that the server's certificate was refused.
    bool isInvalidSsl(const ZUNOError &error) const;
    // Asks the user whether to connect to url's server anyway; true for "Yes".
    bool checkIfUserAcceptsInvalidSsl();

    // Opens the download's file (mode 0644), written where no other process can name it and
    // renamed over the download path only once it is whole (OutputFile's Replace); false when it
    // cannot be made.
    bool initializeOutputFile();
    // Appends chunk to the download file; false, with the reason, when the file did not take all
    // of it (a full disk): the file is gone then.
    bool writeToOutputFile(const QByteArray &chunk, ZUNOError *error = nullptr);

    // The alert of checkIfUserAcceptsInvalidSsl; null restores the default (a message box
    // when the process has a widget application, else "No").
    static void setInvalidSslPrompter(InvalidSslPrompter prompter);

    // Test hooks: the request's time-out (60 s by default), and the cached system version test.
    static void setTransferTimeoutForTesting(int milliseconds);
    static void resetOsVersionCacheForTesting();

private:
    void start(bool post);
    void abortRequest();
    void send(bool post);
    void listen(QNetworkReply *reply);
    void answerChallenge(QNetworkReply *reply, QAuthenticator *authenticator);
    void decideTrust(QNetworkReply *reply, const QList<QSslError> &errors);
    void didReceiveResponse(QNetworkReply *reply);
    bool takeData(QNetworkReply *reply);
    void didReceiveData(QNetworkReply *reply);
    void didFinish(QNetworkReply *reply);
    void deadlinePassed(QNetworkReply *reply);
    void finishLoading();
    void fail(const std::optional<ZUNOError> &error);
    // Fails a transfer that did not bring its whole body, or the run under way on what it
    // brought (its reply dropped first): the download file goes.
    void failTransfer(const ZUNOError &error);
    ZUNOError transportError(const QNetworkReply &reply) const;

    QUrl m_url;
    QByteArray m_body;
    bool m_bodyIsXmlData = false;
    bool m_allowInvalidCert = false;
    QString m_pathForDownloadedData;
    QString m_username;
    QString m_password;
    ZUNOUrlAsynDelegate *m_delegate = nullptr;
    QVariantMap m_headerFields;
    qint64 m_currentDownloadedBytes = 0;
    qint64 m_expectedContentLength = 0;
    bool m_promptedForInvalidSsl = false;
    platform::OutputFile m_fileHandle;
    QByteArray m_responseData;
    bool m_isOsx105 = false;

    // The network manager (made on the thread of the first start) and the request under way.
    struct Run;
    std::unique_ptr<Run> m_run;
};

} // namespace zuno::server
