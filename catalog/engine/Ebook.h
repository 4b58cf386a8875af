#pragma once
// The catalog item of a book. The daemon answers its request with the book's location (an
// "Error" answer with a RedirectURL, the normal answer) or asks for a volume-purchase
// invitation first (4004). An in-house book is downloaded into the user's Downloads folder and
// opened with the e-book reader ("com.apple.iBooksX") or the file's default viewer; a store
// book, whose location names the store's host, opens from the user's Books library or by its
// store link in the reader. Without a reader the user is told so.
//
// Threads: made and run on the main thread; the daemon's answers on the item's worker, which
// hands the book's launch to the main thread and waits for it. The download and its callbacks
// run on the main thread (the download holds the item until it ends), and so does the open
// tool for downloaded and store books.

#include "catalog/engine/OVDeployableObject.h"
#include "platform/OutputFile.h"

#include <QPointer>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class QNetworkReply;
class QSslError;

namespace ovane {

class Ebook : public OVDeployableObject {
public:
    // From a catalog link ("...product=31&entity=ebook"). Its name and icon are fetched once
    // the book's location is known.
    static std::shared_ptr<Ebook> fromUrl(const QString &link);
    ~Ebook() override;

    // The host of the online store that marks a store book's location; setStoreHost points it
    // elsewhere (tests), an empty host restores the store's own. Any thread.
    static QString storeHost();
    static void setStoreHost(const QString &host);
    // The progress segments that a download's first chunk asks for: 100 / (downloaded / size),
    // cut to a whole number when it is finite and positive, at most 1,000; otherwise 0.
    static int segmentsForFirstChunk(float downloaded, float size);

    // The file name a download's response suggests: Content-Disposition's "filename*"
    // (UTF-8 or ISO-8859-1) or "filename", else the last component of the URL it came from;
    // "" when neither names one.
    static QString suggestedNameFromResponse(const QByteArray &contentDisposition, const QUrl &url);

    QUrl fileUrl() const;
    void setFileUrl(const QUrl &url);
    QString suggestedName() const;
    QString downloadedPath() const;
    // "initialized", "downloading", "opening" or "complete".
    QString state() const;
    float downloadedAmount() const { return m_downloadedAmount; }
    float downloadSize() const { return m_downloadSize; }
    std::optional<qint64> appleID() const;

    // "iBookstore" when the location names the store's host, else "in-house".
    QString bookType() const;
    bool isStoreBook() const;
    // In-house: the location's last path component; store: "".
    QString parseNameFromUrl() const;
    // Store: the number in the location's last path component ("id123456789"); in-house: none.
    std::optional<qint64> getAppleIdFromUrl() const;
    // The server's name is taken for store books only: an in-house book keeps its file name.
    bool shouldSetName() const override { return isStoreBook(); }
    // The reader's desktop entry (the application "com.apple.iBooksX" stands for); null: none.
    QString iBooksPath() const;
    bool isIbooksInstalled() const { return !iBooksPath().isEmpty(); }

    QString classDisplayName() const override { return QStringLiteral("Ebook"); }
    QImage defaultImage() const override;
    // By state: 1 before the download, the downloaded percentage during it, 99 while the book
    // opens, 100 after.
    double percentComplete() override;
    QString parseErrorMessage() override { return storedFailureText(); }

    void run() override;
    void startMDMAction() override { requestMDMAction(); }
    void requestMDMAction();
    // Ends the item once: only while it executes. A download still running is stopped.
    void complete() override;

    // Main thread: downloads an in-house book, opens a store book.
    void launchEbook();
    void downloadFromVRQ();
    // Opens the downloaded book with the reader, else with its default viewer.
    void open();
    void openBookWithoutIBooksAtPath(const QString &path);
    // The desktop entry of the file's default viewer; "" for none.
    QString getAppPreferencePathForFile(const QString &path) const;
    void openIBooksStoreBook();
    void openWithIbooks();
    // The local file of the store book in the user's Books library; "" when it is not there.
    QString currentIbookFilePath() const;
    // The no-reader dialog (for the store when path is empty); the item then reads failed.
    void throwNoIbooksMessageForBookAtPath(const QString &path);
    // The error notice of a failed download, naming the book.
    void displayErrorPopup() const;
    using OVDeployableObject::displayErrorPopup;

protected:
    void handleError(const zuno::ZUNOError &error) override;
    // The item ends with the error, as the App Store item does.
    void handlePolicyError(const zuno::ZUNOError &error) override;

private:
    Ebook() = default;
    void setState(const QString &state);
    void failWith(const zuno::ZUNOError &error);
    // The download's callbacks (main thread).
    bool didReceiveResponse(QNetworkReply &reply);
    void didReceiveData(QNetworkReply &reply);
    void didFailWithError(const zuno::ZUNOError &error);
    void connectionDidFinishLoading();
    void downloadEnded(QNetworkReply &reply, const QList<QSslError> &refused);
    void discardDownload();
    // Ends the running download without a report, and drops what it wrote.
    void stopDownload();
    static void runOpenTool(const QStringList &arguments);

    mutable std::mutex m_bookMutex; // the values below that the worker and the main thread share
    QUrl m_fileUrl;
    QString m_suggestedName;
    QString m_downloadedPath = QStringLiteral("");
    QString m_state = QStringLiteral("initialized");
    std::optional<qint64> m_appleID;
    std::atomic<float> m_downloadedAmount{1.0f};
    std::atomic<float> m_downloadSize{100.0f};

    // The running download (main thread only).
    QPointer<QNetworkReply> m_connection;
    zuno::platform::OutputFile m_file;
    qint64 m_received = 0;
    bool m_responseSeen = false;
    QByteArray m_piece; // what one read takes from the reply, reused
};

} // namespace ovane
