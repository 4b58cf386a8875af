#pragma once
// The base of everything the packaging classes build or unpack as an archive (bundle and
// flat packages, disk images): the archive's file, the folder of its contents, the progress
// range of the running step, the last error, and the delegate told about progress.
//
// Operations run synchronously on the calling thread, which needs an event loop: the tools
// they start run as tasks (core/ZUNOBaseTask.h), and the delegate's callbacks arrive on that
// thread before the operation returns. An archive serves one operation at a time. Failures
// are reported by the result, by lastError() and lastErrorDescription(), by the delegate's
// archiveFailed(), and as error traces on the console (ZUNO_TRACE_ERROR).

#include "packaging/ZUNOArchiveProgress.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>

namespace zuno::core {
class ZUNOAdminFileManager;
class ZUNOFileManager;
class ZUNOTaskDelegate;
} // namespace zuno::core

namespace zuno::packaging {

class ZUNOArchive {
public:
    // Current progress 0, destination 100.
    explicit ZUNOArchive(const QString &archiveFile = QString());
    virtual ~ZUNOArchive();
    ZUNOArchive(const ZUNOArchive &) = delete;
    ZUNOArchive &operator=(const ZUNOArchive &) = delete;

    // Every kind of archive has its own; these log "<class> build method not yet
    // implemented!" (or "extract") and fail.
    virtual bool build();
    virtual bool extract();

    // Empties lastErrorDescription() and lastError().
    void clearError();

    // The delegate's callbacks; nothing without a delegate. A null activity is replaced by
    // defaultActivity().
    void delegateStarted();
    void delegateUpdate(float percent, const QString &activity = QString());
    // archiveCompleted() for success, else archiveFailed() with lastError().
    void delegateFinished(bool success);

    // After contents came out of a disk image: reports 85 "Cleaning up source...", removes
    // ".fseventsd", ".Trashes" and "Library/Receipts" below contentRootPath() through mgr
    // (each as the item it is, a link never followed), then "Library" when nothing but
    // hidden items is left in it. "Library" is looked into only when it is a folder of its
    // own, not a link: the removal would otherwise reach outside the contents.
    void cleanTempExtractFiles(core::ZUNOFileManager &mgr);

    // Whether anything (a link included) is at path.
    static bool itemExists(const QString &path);

    ZUNOArchiveProgress *delegate() const { return m_delegate; }
    void setDelegate(ZUNOArchiveProgress *delegate) { m_delegate = delegate; } // not owned
    QString defaultActivity() const { return m_defaultActivity; }
    void setDefaultActivity(const QString &activity) { m_defaultActivity = activity; }
    ZUNOError lastError() const { return m_lastError; }
    void setLastError(const ZUNOError &error) { m_lastError = error; }
    QString lastErrorDescription() const { return m_lastErrorDescription; }
    void setLastErrorDescription(const QString &description) { m_lastErrorDescription = description; }
    // The archive on disk: a package, a disk image.
    QString archiveFile() const { return m_archiveFile; }
    void setArchiveFile(const QString &path) { m_archiveFile = path; }
    // The volume name of a disk image.
    QString archiveName() const { return m_archiveName; }
    void setArchiveName(const QString &name) { m_archiveName = name; }
    // The source of a build, the destination of an extraction.
    QString contentRootPath() const { return m_contentRootPath; }
    void setContentRootPath(const QString &path) { m_contentRootPath = path; }
    // The running step's progress range.
    float currentProgress() const { return m_currentProgress; }
    void setCurrentProgress(float percent) { m_currentProgress = percent; }
    float destinationProgress() const { return m_destinationProgress; }
    void setDestinationProgress(float percent) { m_destinationProgress = percent; }

protected:
    // Sets the progress range and reports its start with text.
    void beginRange(float start, float end, const QString &text);
    // The next step of a pipeline: its range runs from the last step's end to end.
    void beginStep(float end, const QString &text);
    // Runs tool as a plain task (core/ZUNOLocalTask.h) with delegate (none for nullptr).
    // The text it answered, null when it did not start; error gets the run's error.
    static QString runTool(const QString &tool, const QStringList &args, core::ZUNOTaskDelegate *delegate,
                           ZUNOError *error);
    // Runs tool as root (core/ZUNOLocalAdminTask.h), authenticated first with the user name
    // and password of credentials when given (else the process's authorization decides
    // whether the user is asked). The text it answered, null when it did not run; error gets
    // the authentication's or the run's error, returnCode what the task reports (-1: a
    // privileged run never learns the exit status).
    static QString runAdminTool(const QString &tool, const QStringList &args,
                                const core::ZUNOAdminFileManager *credentials, ZUNOError *error,
                                qint64 *returnCode = nullptr);
    // The class's own name, for the log lines that name it.
    QString className() const;

private:
    ZUNOArchiveProgress *m_delegate = nullptr;
    QString m_defaultActivity;
    ZUNOError m_lastError;
    QString m_lastErrorDescription;
    QString m_archiveFile;
    QString m_archiveName;
    QString m_contentRootPath;
    float m_currentProgress = 0;
    float m_destinationProgress = 100;
};

} // namespace zuno::packaging
