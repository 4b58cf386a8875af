#pragma once
// Captures an NTFS partition into an image folder that the Windows imaging application
// reads: description files, the disk's boot code, copies of the NTFS tools and of the
// application's resources, and a sparse bundle holding ntfsclone's image of the partition.
// ntfsclone's lines become progress with a status text.
//
// clonePartition() runs on the caller's thread, usually a worker; progress reaches the
// delegate on the main thread, queued when the capture runs elsewhere. Progress still
// queued when the object goes is dropped: the object may go on any thread (off the main
// thread its end waits while the delegate hears; the delegate is told with no lock held).

#include "core/ZUNOTaskDelegate.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QVariantList>
#include <memory>

namespace zuno::core {
class ZUNOFileManager;
}

namespace zuno::packaging {

class ZUNONtfsVolume;
class ZUNOWincloneProgress;

class ZUNOWincloneBundle : public core::ZUNOTaskDelegate {
public:
    ZUNOWincloneBundle(const QString &bundleDir, std::shared_ptr<ZUNONtfsVolume> ntfsVolume);
    ~ZUNOWincloneBundle() override;
    ZUNOWincloneBundle(const ZUNOWincloneBundle &) = delete;
    ZUNOWincloneBundle &operator=(const ZUNOWincloneBundle &) = delete;

    // The capture; lastError() says why it failed.
    bool clonePartition();
    // ntfsclone's progress lines.
    void taskReceivedLine(core::ZUNOBaseTask &task, const QString &line) override;

    // Writes text as UTF-8 to the image folder's file name.
    bool createBundleFile(const QString &name, const QString &contents);
    // The file system's size in bytes from ntfsinfo: cluster size times clusters.
    qint64 calculateFileSystemSize();
    // Copies source (a link's target, not the link) to the image folder's name; a failure
    // is only logged and kept in lastError().
    void copyBundleBinary(const QString &name, const QString &source);
    // Sends the progress to the delegate on the main thread.
    void updateProgress(float progress, const QString &activity);
    // {percentage, activity}, sent to the delegate; on the main thread.
    void updateProgressOnMainThread(const QVariantList &progress);

    QString bundleDir() const { return m_bundleDir; }
    std::shared_ptr<ZUNONtfsVolume> ntfsVolume() const { return m_ntfsVolume; }
    core::ZUNOFileManager &mgr() const { return *m_mgr; }
    ZUNOError lastError() const { return m_lastError; }
    ZUNOWincloneProgress *progressDelegate() const { return m_progressDelegate; }
    void setProgressDelegate(ZUNOWincloneProgress *delegate) { m_progressDelegate = delegate; } // not owned
    int currentProgress() const { return m_currentProgress; }
    QString currentStatus() const { return m_currentStatus; }

private:
    struct Liveness;

    bool prepareBundle();
    bool writeDescriptionFiles();
    void copyTools();
    qint64 partitionSize();
    bool cloneIntoImage(qint64 size);
    QString bundlePath(const QString &name) const;
    bool fail(const QString &message, const ZUNOError &error);

    QString m_bundleDir;
    std::shared_ptr<ZUNONtfsVolume> m_ntfsVolume;
    std::unique_ptr<core::ZUNOFileManager> m_mgr;
    ZUNOError m_lastError;
    ZUNOWincloneProgress *m_progressDelegate = nullptr;
    int m_currentProgress = -1;
    QString m_currentStatus;
    std::shared_ptr<Liveness> m_liveness;
};

} // namespace zuno::packaging
