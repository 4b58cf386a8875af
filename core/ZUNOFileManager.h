#pragma once
// The file operations of the packaging tools: create, copy, move, remove, list, write text
// and property lists, set permissions and ownership, find volumes and make temporary items.
//
// Every changing operation clears the last error first and, when it fails, returns false
// (or nothing) and leaves an account of the failure for an alert: error() (the platform's
// or the tool's error, or one made from the title and message), lastErrorTitle() (the
// failing step in words) and lastErrorMessage() ("<title> <description> [<reason>]"),
// each also written as an error trace. Copies, and the recursive permission changes, run
// the system's tools (ditto, cp, chmod, chown) as tasks with argument vectors; every path
// handed to a tool follows "--", so that no path is read as an option.
//
// ZUNOAdminFileManager runs the same operations as root. A manager keeps its last error in
// plain members: use one manager per thread. Tools run synchronously on the calling thread,
// which needs an event loop (see ZUNOBaseTask).

#include "core/ZUNOFileAttributes.h"
#include "core/ZUNOFileInfo.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace zuno::core {

inline const QString ZUNOFileManagerErrorDomain = QStringLiteral("ZUNOSoftware");
constexpr qint64 ZUNOFileManagerErrorCode = 1000;

class ZUNOFileManager {
public:
    ZUNOFileManager() = default;
    virtual ~ZUNOFileManager() = default;
    ZUNOFileManager(const ZUNOFileManager &) = delete;
    ZUNOFileManager &operator=(const ZUNOFileManager &) = delete;

    // --- Last error -------------------------------------------------------------------
    // A null error (isNull()) and null texts when the last operation succeeded.
    ZUNOError error() const { return m_error; }
    QString lastErrorTitle() const { return m_lastErrorTitle; }
    QString lastErrorMessage() const { return m_lastErrorMessage; }
    void clearLastError();
    // Title (localized) and message "<title> <description> [<reason>]", the reason being
    // error()'s description, else its failure reason, else ""; then the error trace.
    void assignErrorStringWithDescription(const QString &title, const QString &description);
    // The same with the description "-".
    void assignErrorString(const QString &title);
    // The same with the description "<tool> <arguments joined by spaces> <path>".
    void assignErrorStringCommand(const QString &title, const QString &command, const QStringList &args,
                                  const QString &path);
    // Replaces error() with domain "ZUNOSoftware", code 1000, the title as its description
    // and the message as its failure reason.
    void makeErrorFromLastErrorTitleAndMessage();

    // Clears the last error and runs tool with args as a task; true when the task reported
    // no error (a non-zero exit status is one). output receives what the tool printed, trimmed.
    virtual bool runShellCommand(const QString &tool, const QStringList &args, QString *output = nullptr);

    // --- Queries (no error bookkeeping) -----------------------------------------------
    // Links are followed.
    static bool fileExistsAtPath(const QString &path);
    static bool directoryExistsAtPath(const QString &path);
    static bool isReadableFileAtPath(const QString &path);
    static bool isWritableFileAtPath(const QString &path);
    // The item's own attributes decide: a link is never a folder here.
    static bool isSymbolicLink(const QString &path);
    static bool isNonSymbolicDirectory(const QString &path);
    // Nothing when nothing exists at the path.
    static std::optional<ZUNOFileInfo> fileInfoAtPath(const QString &path);
    static std::optional<ZUNOFileAttributes> permissionsForFileAtPath(const QString &path);

    // --- Changing operations ----------------------------------------------------------
    // Writes the file and applies the attributes; a failure leaves no title or message.
    virtual bool createFileAtPathContents(const QString &path, const QByteArray &contents,
                                          const ZUNOFileAttributes &attributes = {});
    // The text as UTF-8, then as createFileAtPathContents().
    bool createFileAtPathStringContents(const QString &path, const QString &contents,
                                        const ZUNOFileAttributes &attributes = {});
    // Makes the folder with its missing parents.
    virtual bool createDirectoryAtPath(const QString &path, const ZUNOFileAttributes &attributes = {});
    // Removes the item, a folder with its contents; links are removed, not followed.
    virtual bool removeItemAtPath(const QString &path);
    // Fails when something exists at the destination.
    virtual bool moveItemAtPath(const QString &from, const QString &to);
    // The names in the folder; nothing on failure.
    virtual std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path);
    // Copies with ditto ("cp -R" for a symbolic link): into to when that is a folder, else to
    // to itself; a source whose last component is "*" copies the folder's contents into to.
    // A source that does not exist as it is and holds "*", "?" or "[" is a pattern, copied
    // match by match; a pattern that matches nothing fails. A destination that is a link is
    // removed first (the copy fails with "Unable to delete file" when it cannot be).
    virtual bool copyItemAtPath(const QString &from, const QString &to);
    // "/bin/cp" with argsForCopyFromPath().
    virtual bool cpItemAtPath(const QString &from, const QString &to);
    // Atomically as UTF-8, else as ISO Latin-1.
    virtual bool writeString(const QString &text, const QString &path);
    // Atomically as an XML property list; only a dictionary that cannot be written as one
    // gets a title and message, a failed write only error().
    virtual bool writeDictionary(const QVariantMap &dictionary, const QString &path);
    // The item's permission bits and owner through ZUNOFileInfo, then "chown" with
    // "<owner>:<group>" when the attributes name either.
    virtual bool setPermissions(const ZUNOFileAttributes &attributes, const QString &path);
    // setRecursivePerms() when there are permission bits, then setRecursiveOwnerAndGroup()
    // with "<owner>[:<group>]" when there is an owner or group; true when nothing is to change.
    virtual bool setRecursivePermissions(const ZUNOFileAttributes &attributes, const QString &path);
    // "chmod -R <octal>".
    bool setRecursivePerms(const ZUNOFileAttributes &attributes, const QString &path);
    // "chown -R <ownership>".
    bool setRecursiveOwnerAndGroup(const QString &ownership, const QString &path);

    // --- Patterns ---------------------------------------------------------------------
    // The paths the pattern matches, sorted; none when nothing matches.
    static QStringList filesForPathPattern(const QString &pattern);
    // "-pPR", "--", the sources and the destination; the sources are the matches of a
    // pattern as copyItemAtPath() reads one, nothing when it matches nothing.
    static std::optional<QStringList> argsForCopyFromPath(const QString &from, const QString &to);

    // --- Volumes ----------------------------------------------------------------------
    // The volumes the system keeps under "/Volumes"; here the mount points below /media,
    // /run/media and /mnt.
    static QStringList allVolumes();
    static QStringList findVolumesUnmountable(bool unmountable, bool removable);
    static QStringList permanentVolumes();
    static QStringList removableVolumes();
    static QStringList remoteVolumes();
    // Permanent volumes, then removable ones.
    static QStringList localVolumes();
    // The volume entry that stands for the boot volume; no entry under the volume folders
    // here links to the root file system, so it is "/" unless one does.
    static QString systemVolume();
    // A null string when the type is not known.
    static QString fileSystemTypeForPath(const QString &path);
    // What is mounted at the mount point (systemVolume() stands for "/"), read afresh;
    // null when nothing is mounted there.
    static QString deviceForVolumePath(const QString &mountPoint);

    // --- Temporary items --------------------------------------------------------------
    // A new empty file "zunotempfile.XXXXXX" (mode 0600) in the temporary folder; null,
    // with an error trace, on failure.
    static QString tempFile();
    // A new folder "zunotempdir.XXXXXX" (mode 0700) there; null, with a trace, on failure.
    static QString tempDirectory();

protected:
    // Copy steps after the destination link: blank paths, patterns, one tool run per source.
    bool copyItems(const QString &from, const QString &to);
    // "/bin/cp" with argsForCopyFromPath(); a failure gets title, and the made error when
    // makeError is set.
    bool cpItems(const QString &from, const QString &to, const QString &title, bool makeError);
    // True, with title and message, when either path of a copy is blank.
    bool blankPathsOnCopy(const QString &from, const QString &to);
    // "<owner>:<group>" with the host's names ("System" is root); without colonAlways the
    // colon and group only when there is a group.
    static QString ownershipText(const ZUNOFileAttributes &attributes, bool colonAlways);
    void setLastError(const ZUNOError &error) { m_error = error; }

private:
    // A copy source that matched nothing: the title with "from <from> to <to>".
    void assignNothingMatched(const QString &title, const QString &from, const QString &to);

    ZUNOError m_error;
    QString m_lastErrorTitle;
    QString m_lastErrorMessage;
};

} // namespace zuno::core
