/*
 * Takes one volume through a capture in a fixed order: unmount, folder and description files, tool
 * copies, page file, then the clone into an attached sparse image, after which the image is
 * detached and the volume mounted again. During the clone this object is the volume's task
 * delegate and turns output lines into percentages, read according to the phase in
 * m_currentStatus. Reports made on another thread cross to the main thread with a shared record
 * that outlives the object. Some failures end the capture through fail(), while others are only
 * logged.
 */
#include "packaging/ZUNOWincloneBundle.h"

#include "core/ZUNOFileManager.h"
#include "packaging/ZUNONtfsVolume.h"
#include "packaging/ZUNOSparseImage.h"
#include "packaging/ZUNOWincloneProgress.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Trace.h"

#include <QFileInfo>
#include <condition_variable>
#include <mutex>

namespace zuno::packaging {

namespace {

// taskReceivedLine() tells the phase by this text's first word, so a reworded status must still
// begin with "Scanning".
const QString ScanningStatus = QStringLiteral("Scanning NTFS partition...");
const QString CloningStatus = QStringLiteral("Cloning NTFS partition...");
const QString ImageName = QStringLiteral("Windows");

// The integer at the start of a line, after its leading blanks (ntfsclone indents its
// percentages); 0 when there is none.
int leadingInteger(const QString &line)
{
    // The number ends at the first character that is no digit: "  12.34 percent completed" gives
    // 12, and "Scanning volume" gives 0. A run of digits too long for an int gives 0 too.
    qsizetype start = 0;
    while (start < line.size() && line.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    return line.mid(start, end - start).toInt();
}

QString describe(const ZUNOError &error)
{
    return error.localizedDescription();
}

} // namespace

// Lets progress queued for the main thread find out whether its object still lives, and the
// object's end whether the delegate is being told of progress.
struct ZUNOWincloneBundle::Liveness {
    // Guards owner and delivering. Queued calls share this record, so it stays valid after the
    // object has gone.
    std::mutex mutex;
    std::condition_variable left;
    ZUNOWincloneBundle *owner = nullptr;
    bool delivering = false;
};

ZUNOWincloneBundle::ZUNOWincloneBundle(const QString &bundleDir, std::shared_ptr<ZUNONtfsVolume> ntfsVolume)
    : m_bundleDir(bundleDir), m_ntfsVolume(std::move(ntfsVolume)),
      m_mgr(std::make_unique<core::ZUNOFileManager>()), m_liveness(std::make_shared<Liveness>())
{
    m_liveness->owner = this;
}

ZUNOWincloneBundle::~ZUNOWincloneBundle()
{
    std::unique_lock lock(m_liveness->mutex);
    // Cleared before the wait: a queued call that has not begun then finds no owner and returns,
    // so only a delivery already under way is waited for.
    m_liveness->owner = nullptr;
    // The delegate hears on the main thread only: an end on another thread waits until it has
    // heard; on the main thread nothing is under way but perhaps the delegate letting this go.
    if (!platform::RunLoop::isMainThread())
        m_liveness->left.wait(lock, [this] { return !m_liveness->delivering; });
}

QString ZUNOWincloneBundle::bundlePath(const QString &name) const
{
    return m_bundleDir + QLatin1Char('/') + name;
}

bool ZUNOWincloneBundle::fail(const QString &message, const ZUNOError &error)
{
    // A null message keeps the error without logging it.
    if (!message.isNull())
        ZUNO_TRACE_ERROR(message);
    m_lastError = error;
    return false;
}

bool ZUNOWincloneBundle::clonePartition()
{
    ZUNONtfsVolume &volume = *m_ntfsVolume;
    updateProgress(-1, QStringLiteral("Preparing to clone NTFS partition: %1").arg(volume.volumePath()));
    if (!volume.unmount())
        return fail(QString(), volume.lastError());
    if (!prepareBundle())
        return false;
    // A tool that cannot be copied does not stop the capture, but its error stays in lastError(),
    // which can therefore be set although clonePartition() returns true.
    copyTools();
    const qint64 size = partitionSize();

    updateProgress(-1, QStringLiteral("Zeroing out pagefile.sys"));
    const QString empty = core::ZUNOFileManager::tempFile();
    if (!empty.isNull()) {
        // Works on the partition itself, not on the image, so it has to come before the clone. The
        // result is not checked: the capture goes on either way.
        volume.copyLocalFile(empty, QStringLiteral("pagefile.sys"));
        m_mgr->removeItemAtPath(empty);
    }
    return cloneIntoImage(size);
}

bool ZUNOWincloneBundle::prepareBundle()
{
    if (!m_mgr->createDirectoryAtPath(m_bundleDir))
        return fail(
            QStringLiteral("Unable to create winclone bundle directory: %1").arg(describe(m_mgr->error())),
            m_mgr->error());
    if (!createBundleFile(QStringLiteral("description"),
                          QStringLiteral("Winclone image created by ZUNO Vesslo\n")))
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to create 'description' file in winclone bundle: %1")
                             .arg(describe(m_mgr->error())));
    return writeDescriptionFiles();
}

bool ZUNOWincloneBundle::writeDescriptionFiles()
{
    ZUNONtfsVolume &volume = *m_ntfsVolume;
    if (!createBundleFile(QStringLiteral("size"), QString::number(calculateFileSystemSize())))
        return fail(QStringLiteral("Unable to create 'size' file in winclone bundle: %1")
                        .arg(describe(m_mgr->error())),
                    m_mgr->error());
    const QString partitionId = volume.diskPartitionInfo().value(QStringLiteral("partitionId")).toString();
    if (!createBundleFile(QStringLiteral("partitionid"), partitionId))
        return fail(QStringLiteral("Unable to create 'partitionid' file in winclone bundle: %1")
                        .arg(describe(m_mgr->error())),
                    m_mgr->error());
    if (!volume.copyMasterBootRecordToFile(bundlePath(QStringLiteral("boot.mbr"))))
        return fail(QStringLiteral("Unable to create 'boot.mbr' file in winclone bundle: %1")
                        .arg(describe(volume.lastError())),
                    volume.lastError());
    return true;
}

void ZUNOWincloneBundle::copyTools()
{
    for (const QString &tool :
         {QStringLiteral("ntfscp"), QStringLiteral("ntfsresize"), QStringLiteral("ntfsclone")})
        copyBundleBinary(tool, m_ntfsVolume->toolPath(tool));
    const QString resources = m_ntfsVolume->wincloneAppPath() + QStringLiteral("/Contents/Resources/");
    for (const QString &item :
         {QStringLiteral("BCD"), QStringLiteral("gptrefresh"), QStringLiteral("winclone.PERL")})
        copyBundleBinary(item, resources + item);
}

qint64 ZUNOWincloneBundle::partitionSize()
{
    updateProgress(-1, QStringLiteral("Calculating partition size"));
    // diskutil's exact byte count; its "21.5 GB" text is no size in bytes. Without it, the
    // file system's own size.
    const QVariant bytes = m_ntfsVolume->diskUtilInfo().value(QStringLiteral("totalSizeBytes"));
    return bytes.isValid() ? bytes.toLongLong() : calculateFileSystemSize();
}

bool ZUNOWincloneBundle::cloneIntoImage(qint64 size)
{
    ZUNONtfsVolume &volume = *m_ntfsVolume;
    updateProgress(-1, QStringLiteral("Creating clone target"));
    ZUNOSparseImage image(m_bundleDir, ImageName);
    // The size goes in whole KiB plus a quarter: 21474836480 bytes are 20971520 KiB, which become
    // 26214400.
    if (!image.createImageWithSize(int(double(size / 1024) * 1.25)))
        return fail(QStringLiteral("Failed to create Windows.sparsebundle image for NTFS partition data: %1")
                        .arg(describe(image.lastError())),
                    image.lastError());
    updateProgress(-1, QStringLiteral("Mounting clone target"));
    if (!image.attach())
        return fail(QString(), image.lastError());

    updateProgress(-1, QStringLiteral("Starting clone operation"));
    volume.setTaskDelegate(this);
    // An earlier clone's last percentage and phase must not carry over; a null status makes
    // taskReceivedLine() ignore numbers until a line starts with "Scanning".
    m_currentProgress = -1;
    m_currentStatus = QString();
    const bool cloned = volume.cloneToDevice(image.devicePath());
    // The volume is shared and may outlive this object, so it must not keep the pointer.
    volume.setTaskDelegate(nullptr);
    // No return here: the image still has to be detached and the volume mounted again after a
    // failed clone. Failures of those two are only logged, so the clone's own error stays in
    // lastError().
    if (!cloned)
        fail(QStringLiteral("Failed to clone NTFS partition: %1").arg(describe(volume.lastError())),
             volume.lastError());

    updateProgress(-1, QStringLiteral("Completed clone; unmounting volumes"));
    if (!image.detach())
        ZUNO_TRACE_ERROR(QStringLiteral("Error while detaching from winclone sparse bundle image: %1")
                             .arg(describe(image.lastError())));
    if (!volume.mount())
        ZUNO_TRACE_ERROR(
            QStringLiteral("Error while remounting NTFS volume: %1").arg(describe(volume.lastError())));
    return cloned;
}

void ZUNOWincloneBundle::taskReceivedLine(core::ZUNOBaseTask &, const QString &line)
{
    const int value = leadingInteger(line);
    if (line.startsWith(QLatin1String("Scanning")))
        m_currentStatus = ScanningStatus;
    else if (m_currentStatus.startsWith(QLatin1String("Scanning")) && m_currentProgress > 90 && value <= 9)
        m_currentStatus = CloningStatus; // the scan is over; the copy counts from the start
    // After a scan that reached 100, "0.50 percent" changes the status but is dropped as below 1;
    // "1.20 percent" is then reported as cloning at 1, and "1.70 percent" is dropped as the same
    // whole percentage.
    if (m_currentStatus.isNull() || value < 1 || value == m_currentProgress)
        return;
    m_currentProgress = value;
    updateProgress(float(value), m_currentStatus);
    platform::Clock::instance().sleepMs(10);
}

bool ZUNOWincloneBundle::createBundleFile(const QString &name, const QString &contents)
{
    return m_mgr->createFileAtPathStringContents(bundlePath(name), contents);
}

qint64 ZUNOWincloneBundle::calculateFileSystemSize()
{
    // A missing key reads as 0 and makes the size 0. The product is formed in 64 bits, since
    // partitions can pass 4 GiB.
    const QVariantMap info = m_ntfsVolume->volumeInfo();
    return info.value(QStringLiteral("clusterSize")).toLongLong() *
           info.value(QStringLiteral("volumeSizeInClusters")).toLongLong();
}

void ZUNOWincloneBundle::copyBundleBinary(const QString &name, const QString &source)
{
    // The image carries the programs themselves, where the tools folder links to them.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    // canonicalFilePath() is empty for a source that does not exist; the plain path then lets the
    // copy itself fail and supply the error.
    if (m_mgr->copyItemAtPath(canonical.isEmpty() ? source : canonical, bundlePath(name)))
        return;
    ZUNO_TRACE_ERROR(QStringLiteral("Unable to copy '%1' file to winclone bundle: %2")
                         .arg(source, describe(m_mgr->error())));
    m_lastError = m_mgr->error();
}

void ZUNOWincloneBundle::updateProgress(float progress, const QString &activity)
{
    const QVariantList args = {progress, activity};
    if (platform::RunLoop::isMainThread()) {
        updateProgressOnMainThread(args);
        return;
    }
    // Captures the shared record instead of this, which may be deleted before the main thread gets
    // here.
    platform::RunLoop::runOnMainThread([liveness = m_liveness, args] {
        ZUNOWincloneBundle *owner = nullptr;
        {
            std::lock_guard lock(liveness->mutex);
            owner = liveness->owner;
            if (!owner)
                return;
            // Set under the same lock that found the owner: a destructor on another thread has
            // either cleared the owner first or sees this flag and waits.
            liveness->delivering = true;
        }
        // Told without the lock: the delegate may do anything, let this object go included.
        owner->updateProgressOnMainThread(args);
        {
            // Goes through the record, since the delegate may have deleted owner by now.
            std::lock_guard lock(liveness->mutex);
            liveness->delivering = false;
        }
        liveness->left.notify_all();
    });
}

void ZUNOWincloneBundle::updateProgressOnMainThread(const QVariantList &progress)
{
    // Nothing of this object may be used after the call, as the delegate may have deleted it.
    if (m_progressDelegate)
        m_progressDelegate->wincloneUpdatedProgress(*this, progress.value(0).toFloat(),
                                                    progress.value(1).toString());
}

} // namespace zuno::packaging
