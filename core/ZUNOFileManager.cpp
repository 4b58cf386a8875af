#include "core/ZUNOFileManager.h"

#include "core/ZUNOLocalTask.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/FileSystem.h"
#include "platform/Groups.h"
#include "platform/Localized.h"
#include "platform/LowLevelIO.h"
#include "platform/PropertyList.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace zuno::core {

namespace {

const QString kDitto = QStringLiteral("/usr/bin/ditto");
const QString kCp = QStringLiteral("/bin/cp");
const QString kChmod = QStringLiteral("/bin/chmod");
const QString kChown = QStringLiteral("/usr/sbin/chown");
const QString kEndOfOptions = QStringLiteral("--");

QString fromTo(const QString &from, const QString &to)
{
    return QStringLiteral("from %1 to %2").arg(from, to);
}

bool itemExists(const QString &path)
{
    return !path.isEmpty() && !platform::attributesOfItem(path).isEmpty();
}

// The paths a copy source stands for: itself when it exists or is no pattern, else the
// pattern's matches.
QStringList copySources(const QString &from)
{
    if (itemExists(from) || !platform::hasGlobCharacter(from))
        return {from};
    return platform::globPaths(from);
}

QString lastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

// A new item "<prefix>XXXXXX" made by make() in the user's temporary folder, or null with
// the trace. The folder is empty when TMPDIR names one that does not exist: nothing is made
// then, rather than an item at the root.
QString makeTemporaryItem(const QString &prefix, QString (*make)(const QString &, const QString &),
                          const QString &trace)
{
    const QString folder = QDir::tempPath();
    const QString path = folder.isEmpty() ? QString() : make(folder, prefix);
    if (path.isNull())
        ZUNO_TRACE_ERROR(trace.arg(QDir(folder).filePath(prefix + QStringLiteral("XXXXXX"))));
    return path;
}

QStringList withoutPaths(QStringList paths, const QStringList &removed)
{
    paths.removeIf([&](const QString &path) { return removed.contains(path); });
    return paths;
}

} // namespace

// --- Last error ------------------------------------------------------------------------

void ZUNOFileManager::clearLastError()
{
    m_error = ZUNOError();
    m_lastErrorTitle = QString();
    m_lastErrorMessage = QString();
}

void ZUNOFileManager::assignErrorStringWithDescription(const QString &title, const QString &description)
{
    QString reason;
    if (!m_error.isNull())
        reason = !m_error.localizedDescription().isEmpty() ? m_error.localizedDescription()
                                                           : m_error.failureReason();
    m_lastErrorTitle = platform::localized(title);
    m_lastErrorMessage = QStringLiteral("%1 %2 [%3]").arg(m_lastErrorTitle, description, reason);
    ZUNO_TRACE_ERROR(m_lastErrorMessage);
}

void ZUNOFileManager::assignErrorString(const QString &title)
{
    assignErrorStringWithDescription(title, QStringLiteral("-"));
}

void ZUNOFileManager::assignErrorStringCommand(const QString &title, const QString &command,
                                               const QStringList &args, const QString &path)
{
    assignErrorStringWithDescription(
        title, QStringLiteral("%1 %2 %3").arg(command, args.join(QLatin1Char(' ')), path));
}

void ZUNOFileManager::makeErrorFromLastErrorTitleAndMessage()
{
    m_error = ZUNOError(ZUNOFileManagerErrorDomain, ZUNOFileManagerErrorCode,
                        {{NSLocalizedDescriptionKey, m_lastErrorTitle},
                         {NSLocalizedFailureReasonErrorKey, m_lastErrorMessage}});
}

bool ZUNOFileManager::runShellCommand(const QString &tool, const QStringList &args, QString *output)
{
    clearLastError();
    ZUNOLocalTask task(tool, args);
    ZUNOError failure;
    // No input: a tool that asks for some ends instead of waiting.
    const QString text = task.runWithInputData(QByteArray(), &failure);
    if (output)
        *output = text;
    m_error = failure;
    return failure.isNull();
}

// --- Queries ---------------------------------------------------------------------------

bool ZUNOFileManager::fileExistsAtPath(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool ZUNOFileManager::directoryExistsAtPath(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool ZUNOFileManager::isReadableFileAtPath(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isReadable();
}

bool ZUNOFileManager::isWritableFileAtPath(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isWritable();
}

bool ZUNOFileManager::isSymbolicLink(const QString &path)
{
    return platform::typeOfItem(path) == platform::NSFileTypeSymbolicLink;
}

bool ZUNOFileManager::isNonSymbolicDirectory(const QString &path)
{
    return platform::typeOfItem(path) == platform::NSFileTypeDirectory;
}

std::optional<ZUNOFileInfo> ZUNOFileManager::fileInfoAtPath(const QString &path)
{
    if (!itemExists(path))
        return std::nullopt;
    return ZUNOFileInfo(path);
}

std::optional<ZUNOFileAttributes> ZUNOFileManager::permissionsForFileAtPath(const QString &path)
{
    const QVariantMap attributes = path.isEmpty() ? QVariantMap() : platform::attributesOfItem(path);
    if (attributes.isEmpty())
        return std::nullopt;
    return ZUNOFileAttributes(attributes);
}

// --- Changing operations ---------------------------------------------------------------

bool ZUNOFileManager::createFileAtPathContents(const QString &path, const QByteArray &contents,
                                               const ZUNOFileAttributes &attributes)
{
    clearLastError();
    return platform::createFile(path, contents, attributes.attributes(), &m_error);
}

bool ZUNOFileManager::createFileAtPathStringContents(const QString &path, const QString &contents,
                                                     const ZUNOFileAttributes &attributes)
{
    return createFileAtPathContents(path, contents.toUtf8(), attributes);
}

bool ZUNOFileManager::createDirectoryAtPath(const QString &path, const ZUNOFileAttributes &attributes)
{
    clearLastError();
    if (platform::createDirectory(path, attributes.attributes(), &m_error))
        return true;
    assignErrorStringWithDescription(QStringLiteral("Unable to create directory"), path);
    return false;
}

bool ZUNOFileManager::removeItemAtPath(const QString &path)
{
    clearLastError();
    if (platform::removeItem(path, &m_error))
        return true;
    assignErrorStringWithDescription(QStringLiteral("Unable to delete file"), path);
    return false;
}

bool ZUNOFileManager::moveItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    if (platform::moveItem(from, to, &m_error))
        return true;
    assignErrorStringWithDescription(QStringLiteral("Unable to rename file"), fromTo(from, to));
    return false;
}

std::optional<QStringList> ZUNOFileManager::contentsOfDirectoryAtPath(const QString &path)
{
    clearLastError();
    auto names = platform::contentsOfDirectory(path, &m_error);
    if (!names)
        assignErrorStringWithDescription(QStringLiteral("Unable to get the contents of path"), path);
    return names;
}

bool ZUNOFileManager::copyItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    // A copy never goes through a link at the destination: when the link stays, so does
    // the removal's failure.
    if (isSymbolicLink(to) && !removeItemAtPath(to))
        return false;
    return copyItems(from, to);
}

bool ZUNOFileManager::copyItems(const QString &from, const QString &to)
{
    if (blankPathsOnCopy(from, to))
        return false;
    const QString title = QStringLiteral("Failed to copy file");
    bool intoFolder = directoryExistsAtPath(to);
    QStringList sources;
    if (lastComponent(from) == QLatin1String("*") && !itemExists(from)) {
        sources = {QFileInfo(from).path()};
        intoFolder = false;
    } else {
        sources = copySources(from);
    }
    if (sources.isEmpty()) {
        assignNothingMatched(title, from, to);
        makeErrorFromLastErrorTitleAndMessage();
        return false;
    }
    for (const QString &source : sources) {
        const QString target = intoFolder ? QDir(to).filePath(lastComponent(source)) : to;
        const bool link = isSymbolicLink(source);
        const QString tool = link ? kCp : kDitto;
        const QStringList args = {link ? QStringLiteral("-R") : QStringLiteral("-rsrcFork"), kEndOfOptions,
                                  source, target};
        if (!runShellCommand(tool, args)) {
            assignErrorStringCommand(title, tool, args, fromTo(source, target));
            makeErrorFromLastErrorTitleAndMessage();
            return false;
        }
    }
    return true;
}

bool ZUNOFileManager::cpItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    if (blankPathsOnCopy(from, to))
        return false;
    return cpItems(from, to, QStringLiteral("Failed to copy file"), true);
}

bool ZUNOFileManager::cpItems(const QString &from, const QString &to, const QString &title, bool makeError)
{
    const auto args = argsForCopyFromPath(from, to);
    if (args && runShellCommand(kCp, *args))
        return true;
    if (args)
        assignErrorStringCommand(title, kCp, *args, fromTo(from, to));
    else
        assignNothingMatched(title, from, to);
    if (makeError)
        makeErrorFromLastErrorTitleAndMessage();
    return false;
}

void ZUNOFileManager::assignNothingMatched(const QString &title, const QString &from, const QString &to)
{
    m_error = platform::posixError(ENOENT, from);
    assignErrorStringWithDescription(title, fromTo(from, to));
}

bool ZUNOFileManager::blankPathsOnCopy(const QString &from, const QString &to)
{
    if (!from.isEmpty() && !to.isEmpty())
        return false;
    m_lastErrorTitle = platform::localized(QStringLiteral("From or to path is blank on copy"));
    m_lastErrorMessage = platform::localizedFormat(
        QStringLiteral("From path \"%@\" or to path \"%@\" is blank on copy"), {from, to});
    ZUNO_TRACE_ERROR(m_lastErrorMessage);
    return true;
}

bool ZUNOFileManager::writeString(const QString &text, const QString &path)
{
    clearLastError();
    for (const auto encoding :
         {ZUNOStringHelpers::UTF8StringEncoding, ZUNOStringHelpers::ISOLatin1StringEncoding}) {
        const auto data = ZUNOStringHelpers::dataUsingEncoding(text, encoding);
        if (!data) {
            m_error = platform::posixError(EILSEQ, path);
            continue;
        }
        if (platform::writeFileAtomically(path, *data, &m_error)) {
            m_error = ZUNOError();
            return true;
        }
    }
    assignErrorStringWithDescription(QStringLiteral("Couldn't save data to file"), path);
    return false;
}

bool ZUNOFileManager::writeDictionary(const QVariantMap &dictionary, const QString &path)
{
    clearLastError();
    const QByteArray xml = platform::propertyListToXml(dictionary, &m_error);
    if (xml.isEmpty()) {
        assignErrorStringWithDescription(QStringLiteral("Couldn't save data to plist"), path);
        makeErrorFromLastErrorTitleAndMessage();
        return false;
    }
    return platform::writeFileAtomically(path, xml, &m_error);
}

bool ZUNOFileManager::setPermissions(const ZUNOFileAttributes &attributes, const QString &path)
{
    clearLastError();
    ZUNOFileInfo info(path);
    info.setAttributes(attributes);
    if (!info.writeFilePermissions(&m_error)) {
        assignErrorStringWithDescription(QStringLiteral("Unable to set permissions on file"), path);
        return false;
    }
    if (attributes.owner().isNull() && attributes.group().isNull())
        return true;
    const QStringList args = {ownershipText(attributes, true), kEndOfOptions, path};
    if (runShellCommand(kChown, args))
        return true;
    assignErrorStringCommand(QStringLiteral("Unable to set ownership on file as admin user"), kChown, args,
                             path);
    makeErrorFromLastErrorTitleAndMessage();
    return false;
}

bool ZUNOFileManager::setRecursivePermissions(const ZUNOFileAttributes &attributes, const QString &path)
{
    clearLastError();
    if (attributes.perms() != 0 && !setRecursivePerms(attributes, path))
        return false;
    if (attributes.owner().isEmpty() && attributes.group().isEmpty())
        return true;
    return setRecursiveOwnerAndGroup(ownershipText(attributes, false), path);
}

bool ZUNOFileManager::setRecursivePerms(const ZUNOFileAttributes &attributes, const QString &path)
{
    if (runShellCommand(kChmod, {QStringLiteral("-R"), attributes.octalPerms(), kEndOfOptions, path}))
        return true;
    assignErrorStringWithDescription(QStringLiteral("Unable to set recursive permissions on file"), path);
    makeErrorFromLastErrorTitleAndMessage();
    return false;
}

bool ZUNOFileManager::setRecursiveOwnerAndGroup(const QString &ownership, const QString &path)
{
    if (runShellCommand(kChown, {QStringLiteral("-R"), ownership, kEndOfOptions, path}))
        return true;
    assignErrorStringWithDescription(QStringLiteral("Unable to set recursive owner and group on file"), path);
    makeErrorFromLastErrorTitleAndMessage();
    return false;
}

QString ZUNOFileManager::ownershipText(const ZUNOFileAttributes &attributes, bool colonAlways)
{
    const QString owner =
        attributes.owner().isNull() ? QString() : platform::hostUserName(attributes.owner());
    const QString group =
        attributes.group().isNull() ? QString() : platform::hostGroupName(attributes.group());
    if (!colonAlways && group.isEmpty())
        return owner;
    return owner + QLatin1Char(':') + group;
}

// --- Patterns --------------------------------------------------------------------------

QStringList ZUNOFileManager::filesForPathPattern(const QString &pattern)
{
    return platform::globPaths(pattern);
}

std::optional<QStringList> ZUNOFileManager::argsForCopyFromPath(const QString &from, const QString &to)
{
    const QStringList sources = copySources(from);
    if (sources.isEmpty())
        return std::nullopt;
    return QStringList{QStringLiteral("-pPR"), kEndOfOptions} + sources + QStringList{to};
}

// --- Volumes ---------------------------------------------------------------------------

QStringList ZUNOFileManager::allVolumes()
{
    return platform::volumeMountPoints();
}

QStringList ZUNOFileManager::findVolumesUnmountable(bool unmountable, bool removable)
{
    QStringList volumes;
    for (const QString &volume : allVolumes()) {
        const auto flags = platform::fileSystemFlags(volume);
        if (flags && flags->unmountable == unmountable && flags->removable == removable)
            volumes << volume;
    }
    return volumes;
}

QStringList ZUNOFileManager::permanentVolumes()
{
    return findVolumesUnmountable(false, false);
}

QStringList ZUNOFileManager::removableVolumes()
{
    return findVolumesUnmountable(true, true);
}

QStringList ZUNOFileManager::remoteVolumes()
{
    return findVolumesUnmountable(true, false);
}

QStringList ZUNOFileManager::localVolumes()
{
    return permanentVolumes() + removableVolumes();
}

QString ZUNOFileManager::systemVolume()
{
    // Entries that are mount points themselves are other volumes; of the rest, the one that
    // leads to a mounted local volume is the boot volume's.
    const QStringList mounted = platform::mountedLocalVolumePaths();
    const QStringList rest = withoutPaths(localVolumes(), mounted);
    for (const QString &entry : rest) {
        if (mounted.contains(QFileInfo(entry).canonicalFilePath()))
            return entry;
    }
    return rest.isEmpty() ? QStringLiteral("/") : rest.first();
}

QString ZUNOFileManager::fileSystemTypeForPath(const QString &path)
{
    return platform::fileSystemTypeName(path);
}

QString ZUNOFileManager::deviceForVolumePath(const QString &mountPoint)
{
    const QString point = mountPoint == systemVolume() ? QStringLiteral("/") : mountPoint;
    QString device;
    for (const platform::MountEntry &entry : platform::mountTable()) {
        if (entry.mountPoint == point)
            device = entry.source;
    }
    return device;
}

// --- Temporary items -------------------------------------------------------------------

QString ZUNOFileManager::tempFile()
{
    return makeTemporaryItem(QStringLiteral("zunotempfile."), platform::makeTemporaryFile,
                             QStringLiteral("Failed to create temporary rile: %1"));
}

QString ZUNOFileManager::tempDirectory()
{
    return makeTemporaryItem(QStringLiteral("zunotempdir."), platform::makePrivateFolder,
                             QStringLiteral("Failed to create temporary directory: %1"));
}

} // namespace zuno::core
