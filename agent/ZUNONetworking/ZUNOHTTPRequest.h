#pragma once
// One HTTP exchange: a GET, an XML POST or a POST that streams a file; optional user and
// password for Basic and Digest; a time-out; a download into a file that can resume from an
// offset; per-request trust of server certificates and an optional client identity.
//
// Runs are synchronous (submitRequest: the calling thread's event loop keeps turning in
// 0.03-second slices until the run ends) or asynchronous (asyncSubmitRequest: the caller's
// event loop drives it). A request belongs to the thread that runs it: every callback and
// delegate call arrives there. Each run has its own network access manager, so credentials
// live in memory for that run only. Redirections are followed within the origin of url()
// (scheme, host and port) only, where the credentials, the headers set here and the client
// identity go; one to another origin ends the run as its status (301, 302, ...) would.

#include "agent/ZUNONetworking/ZUNOHTTPResponse.h"
#include "core/ZUNOURLErrors.h"
#include "platform/OutputFile.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QAuthenticator;
class QEventLoop;

namespace zuno::agent {

class ZUNOHTTPRequestDelegate;

using core::NSURLErrorDomain;

class ZUNOHTTPRequest {
public:
    // The largest answer kept in memory: a longer one fails the run with NSURLErrorDomain
    // -1103 (a download into a file is not bounded).
    static constexpr qint64 MaxResponseDataSize = core::ZUNOURLErrors::MaxResponseDataSize;

    ZUNOHTTPRequest();
    explicit ZUNOHTTPRequest(const QUrl &url);
    // A POST of an XML body.
    ZUNOHTTPRequest(const QUrl &url, const QByteArray &xmlBody);
    ~ZUNOHTTPRequest();
    ZUNOHTTPRequest(const ZUNOHTTPRequest &) = delete;
    ZUNOHTTPRequest &operator=(const ZUNOHTTPRequest &) = delete;

    static std::unique_ptr<ZUNOHTTPRequest> requestWithUrl(const QUrl &url);
    static std::unique_ptr<ZUNOHTTPRequest> xmlPostRequestWithUrl(const QUrl &url, const QByteArray &body);

    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    // "POST" with the body and "Content-Type" "application/xml; charset=utf-8".
    void setPostBody(const QByteArray &body);
    // "POST" streaming the file's bytes as they stand, with "Content-Type"
    // "multipart/form-data; charset=utf-8" and its "Content-Length".
    void setPostFilePath(const QString &path);
    // Sets a header field, replacing an earlier value of that field.
    void addHeaderValue(const QString &value, const QString &field);
    QVariantMap headerValues() const;
    // Forgets everything set on the exchange but the URL: method, body, headers, time-out.
    void reset();
    QByteArray httpMethod() const { return m_method; }
    // The exchange's own time-out, 60 seconds unless a run set another: the longest silence of
    // the server, and for an answer kept in memory also the longest the whole exchange may take
    // (-1001 after it; read from the process's Clock).
    double timeoutInterval() const { return m_timeoutInterval; }

    // Synchronous runs; they raise ZUNONetworkingException (or its range subclass) on
    // failure, and ZUNOException "URL Download Error" when the download file cannot be opened.
    // submitRequest fetches a download once more from its start when the server refuses
    // the range (416).
    ZUNOHTTPResponse submitRequest();
    ZUNOHTTPResponse submitRequestWithout416Check();
    // Starts the run and returns; the outcome comes through the delegate and the state below.
    void asyncSubmitRequest();

    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString vrqAddressForCredential() const { return m_vrqAddressForCredential; }
    void setVrqAddressForCredential(const QString &address) { m_vrqAddressForCredential = address; }
    bool vrqAllowInvalidCert() const { return m_vrqAllowInvalidCert; }
    void setVrqAllowInvalidCert(bool allow) { m_vrqAllowInvalidCert = allow; }
    QString p12FilePath() const { return m_p12FilePath; }
    void setP12FilePath(const QString &path) { m_p12FilePath = path; }
    QString p12Password() const { return m_p12Password; }
    void setP12Password(const QString &password) { m_p12Password = password; }
    QString applicationLocation() const { return m_applicationLocation; }
    void setApplicationLocation(const QString &location) { m_applicationLocation = location; }
    bool allowInvalidCert() const { return m_allowInvalidCert; }
    void setAllowInvalidCert(bool allow) { m_allowInvalidCert = allow; }
    QString uploadFilePath() const { return m_uploadFilePath; }
    void setUploadFilePath(const QString &path) { m_uploadFilePath = path; }
    QString downloadFilePath() const { return m_downloadFilePath; }
    void setDownloadFilePath(const QString &path) { m_downloadFilePath = path; }
    // Where a download is written until it is whole: "<downloadFilePath>.part" (null without a
    // download). A run from offset 0 starts it afresh; a run cut short leaves what arrived there
    // (an empty part goes), and a later run resumes from it: set resumeFromLocation to its size.
    // The download path keeps what it held until a run ends whole, and then takes the whole file
    // in one step (a run whose part the disk did not keep leaves neither).
    QString partialDownloadPath() const;
    qint64 resumeFromLocation() const { return m_resumeFromLocation; }
    void setResumeFromLocation(qint64 offset) { m_resumeFromLocation = offset; }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    ZUNOHTTPRequestDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOHTTPRequestDelegate *delegate) { m_delegate = delegate; } // not owned

    bool isCompleted() const { return m_isCompleted; }
    bool errored() const { return m_errored; }
    ZUNOError error() const { return m_error; }
    ZUNOHTTPResponse httpResponse() const { return m_httpResponse; }
    quint64 currentDownloadedBytes() const { return m_currentDownloadedBytes; }
    quint64 expectedContentLength() const { return m_expectedContentLength; }
    quint64 currentUploadBytes() const { return m_currentUploadBytes; }
    QByteArray postBody() const { return m_body; }

private:
    struct Run;

    void prepareForRequest();
    void initializeConnection();
    void initializeOutputFile();
    void startOutputAgain();
    // A redirection is followed only within the origin (scheme, host and port) of url().
    void followRedirection(const QUrl &target);
    void didReceiveResponse();
    void didReceiveData();
    void didSendBodyData(qint64 sent, qint64 total);
    void didFinish();
    void didFailWithError(const ZUNOError &underlying);
    void abortWithError(const ZUNOError &underlying);
    void succeed();
    void completed();
    void answerChallenge(QAuthenticator *authenticator);
    ZUNOError errorOfReply() const;
    void notifyProgress(double percent);

    QUrl m_url;
    QByteArray m_method = "GET";
    QList<QPair<QString, QString>> m_headers;
    QByteArray m_body;
    std::unique_ptr<QFile> m_fileStream;
    double m_timeoutInterval = 60.0;

    QString m_username;
    QString m_password;
    QString m_vrqAddressForCredential;
    bool m_vrqAllowInvalidCert = false;
    QString m_p12FilePath;
    QString m_p12Password;
    QString m_applicationLocation;
    bool m_allowInvalidCert = false;
    QString m_uploadFilePath;
    QString m_downloadFilePath;
    qint64 m_resumeFromLocation = 0;
    double m_timeout = 60.0;
    ZUNOHTTPRequestDelegate *m_delegate = nullptr;
    bool m_isCompleted = false;
    bool m_errored = false;
    ZUNOError m_error;
    ZUNOHTTPResponse m_httpResponse;
    quint64 m_currentDownloadedBytes = 0;
    quint64 m_expectedContentLength = 0;
    quint64 m_currentUploadBytes = 0;

    QByteArray m_responseData;
    platform::OutputFile m_fileHandle;
    std::unique_ptr<Run> m_run;
    QEventLoop *m_waitLoop = nullptr;
};

} // namespace zuno::agent
