#include "core/ZUNOAdminFileManager.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOLocalAdminTask.h"
#include "core/ZUNOString.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/ToolMap.h"

#include <QFile>

namespace zuno::core {

namespace {

const QString kEndOfAdminToolOptions = QStringLiteral("--");

// Keeps what a privileged tool writes to its standard error.
class StderrCollector : public ZUNOTaskDelegate {
public:
    void taskReceivedStderr(ZUNOBaseTask &, const QString &chunk) override { text += chunk; }
    QString text;
};

void wipe(QString &secret)
{
    secret.fill(QLatin1Char('\0'));
    secret = QString();
}

} // namespace

ZUNOAdminFileManager::~ZUNOAdminFileManager()
{
    wipe(m_password);
}

void ZUNOAdminFileManager::setPassword(const QString &password)
{
    wipe(m_password);
    m_password = password;
}

bool ZUNOAdminFileManager::authenticateTask(ZUNOLocalAdminTask &task)
{
    ZUNOError failure;
    if (task.authenticateUsername(m_username, m_password, &failure))
        return true;
    setLastError(failure);
    assignErrorString(QStringLiteral("Failed to authenticate as admin user"));
    return false;
}

bool ZUNOAdminFileManager::runShellCommand(const QString &tool, const QStringList &args, QString *output)
{
    clearLastError();
    // The task runs its command as it is named, so the host's tool is found here.
    ZUNOLocalAdminTask task(platform::toolPath(tool), args);
    if (!authenticateTask(task))
        return false;
    StderrCollector collector;
    task.setDelegate(&collector);
    ZUNOError failure;
    // No input: a tool that asks for some ends instead of waiting.
    const QString text = task.runWithInputData(QByteArray(), &failure);
    if (output)
        *output = text;
    const QString complaint = ZUNOString::trim(collector.text);
    if (failure.isNull() && !complaint.isEmpty())
        failure = ZUNOErrors::buildErrorWithErrCode(1101, ZUNOCoreTaskObjectKey, complaint);
    setLastError(failure);
    return failure.isNull();
}

bool ZUNOAdminFileManager::runTool(const QString &tool, const QStringList &args, const QString &title,
                                   const QString &description, QString *output)
{
    if (runShellCommand(tool, args, output))
        return true;
    assignErrorStringCommand(title, tool, args, description);
    return false;
}

bool ZUNOAdminFileManager::createFileAtPathContents(const QString &path, const QByteArray &contents,
                                                    const ZUNOFileAttributes &attributes)
{
    return writeAsAdmin(path, QStringLiteral("Failed to create file as admin user"), attributes,
                        [&](const QString &temporary) {
                            return ZUNOFileManager::createFileAtPathContents(temporary, contents);
                        });
}

bool ZUNOAdminFileManager::createDirectoryAtPath(const QString &path, const ZUNOFileAttributes &attributes)
{
    clearLastError();
    if (!runTool(QStringLiteral("/bin/mkdir"), {QStringLiteral("-p"), kEndOfAdminToolOptions, path},
                 QStringLiteral("Failed to create directory as admin user"), path))
        return false;
    return setPermissions(attributes, path);
}

bool ZUNOAdminFileManager::removeItemAtPath(const QString &path)
{
    clearLastError();
    return runTool(QStringLiteral("/bin/rm"), {QStringLiteral("-r"), kEndOfAdminToolOptions, path},
                   QStringLiteral("Failed to remove file as admin user"), path);
}

bool ZUNOAdminFileManager::moveItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    return runTool(QStringLiteral("/bin/mv"), {kEndOfAdminToolOptions, from, to},
                   QStringLiteral("Failed to move file as admin user"),
                   QStringLiteral("from %1 to %2").arg(from, to));
}

std::optional<QStringList> ZUNOAdminFileManager::contentsOfDirectoryAtPath(const QString &path)
{
    clearLastError();
    QString output;
    if (!runTool(QStringLiteral("/bin/ls"), {kEndOfAdminToolOptions, path},
                 QStringLiteral("Failed to list directory contents as admin user"), path, &output))
        return std::nullopt;
    // An empty folder prints nothing, which is no name.
    return output.isEmpty() ? QStringList() : output.split(QLatin1Char('\n'));
}

bool ZUNOAdminFileManager::copyItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    return copyItems(from, to);
}

bool ZUNOAdminFileManager::cpItemAtPath(const QString &from, const QString &to)
{
    clearLastError();
    return cpItems(from, to, QStringLiteral("Failed to copy file as admin user"), false);
}

bool ZUNOAdminFileManager::writeString(const QString &text, const QString &path)
{
    return writeAsAdmin(
        path, QStringLiteral("Failed to write string to file as admin user"), {},
        [&](const QString &temporary) { return ZUNOFileManager::writeString(text, temporary); });
}

bool ZUNOAdminFileManager::writeDictionary(const QVariantMap &dictionary, const QString &path)
{
    return writeAsAdmin(
        path, QStringLiteral("Failed to write dictionary to file as admin user"), {},
        [&](const QString &temporary) { return ZUNOFileManager::writeDictionary(dictionary, temporary); });
}

bool ZUNOAdminFileManager::setPermissions(const ZUNOFileAttributes &attributes, const QString &path)
{
    return assignPermissions(attributes, path, false);
}

bool ZUNOAdminFileManager::setRecursivePermissions(const ZUNOFileAttributes &attributes, const QString &path)
{
    return assignPermissions(attributes, path, true);
}

bool ZUNOAdminFileManager::assignPermissions(const ZUNOFileAttributes &attributes, const QString &path,
                                             bool recursive)
{
    clearLastError();
    const QStringList recursion = recursive ? QStringList{QStringLiteral("-R")} : QStringList();
    if (attributes.perms() != 0 &&
        !runTool(QStringLiteral("/bin/chmod"),
                 recursion + QStringList{attributes.octalPerms(), kEndOfAdminToolOptions, path},
                 recursive ? QStringLiteral("Unable to set recursive permissions on file as admin user")
                           : QStringLiteral("Unable to set permissions on file as admin user"),
                 path))
        return false;
    if (attributes.owner().isNull() && attributes.group().isNull())
        return true;
    return runTool(QStringLiteral("/usr/sbin/chown"),
                   recursion + QStringList{ownershipText(attributes, true), kEndOfAdminToolOptions, path},
                   recursive ? QStringLiteral("Unable to set recursive ownership on file as admin user")
                             : QStringLiteral("Unable to set ownership on file as admin user"),
                   path);
}

bool ZUNOAdminFileManager::writeAsAdmin(const QString &path, const QString &title,
                                        const ZUNOFileAttributes &attributes,
                                        const std::function<bool(const QString &)> &write)
{
    clearLastError();
    // The file written as the user is root's once in place, unless the caller names others.
    ZUNOFileAttributes placed = attributes;
    if (placed.perms() == 0)
        placed.setPerms(0644);
    if (placed.owner().isNull())
        placed.setOwner(QStringLiteral("root"));
    const QString temporary = tempFile();
    const bool written =
        !temporary.isNull() && write(temporary) &&
        runShellCommand(QStringLiteral("/bin/mv"), {kEndOfAdminToolOptions, temporary, path}) &&
        assignPermissions(placed, path, false);
    if (written)
        return true;
    if (!temporary.isNull())
        QFile::remove(temporary);
    assignErrorStringWithDescription(title, path);
    return false;
}

} // namespace zuno::core
