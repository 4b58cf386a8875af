#include "agent/AgentPidFile.h"

#include "agent/ZBLogging.h"
#include "agent/ZUNOProcessHandler.h"
#include "platform/CurrentProcess.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "support/ZUNOTMP.h"

#include <QFile>
#include <algorithm>

namespace zuno::agent {

namespace {

const QString RootPidFolder = QStringLiteral("/Library/Application Support/ZUNO/bin");
// Far more than the line takes.
constexpr qint64 MaxPidFileSize = 256;

// One to maxDigits decimal digits, nothing else. Read by hand: the agent reads this as it starts
// and needs no expression engine at rest.
bool isDecimal(QStringView text, qsizetype maxDigits)
{
    return !text.isEmpty() && text.size() <= maxDigits &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The system's boot identifier: hexadecimal digits and dashes.
bool isBootIdentifier(QStringView text)
{
    return !text.isEmpty() && text.size() <= 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
    });
}

// root's folder for the pid files: made when missing; unusable when it is a link, another
// user's, or writable by others, where anyone could put a file that names a process.
bool isSafeRootFolder(const QString &folder)
{
    if (platform::typeOfItem(folder).isNull() &&
        !platform::createDirectory(folder, {{platform::NSFilePosixPermissions, 0755}}))
        return false;
    const QVariantMap attributes = platform::attributesOfItem(folder);
    return attributes.value(platform::NSFileType) == platform::NSFileTypeDirectory &&
           attributes.value(platform::NSFileOwnerAccountID).toUInt() == 0 &&
           (attributes.value(platform::NSFilePosixPermissions).toUInt() & 022) == 0;
}

} // namespace

AgentPidFile AgentPidFile::forUser(const QString &userName)
{
    if (platform::effectiveUserId() == 0) {
        const QString folder = platform::mapPath(RootPidFolder);
        if (userName.isEmpty() || userName.contains(QLatin1Char('/')) || !isSafeRootFolder(folder))
            return AgentPidFile(QString());
        return AgentPidFile(folder + QLatin1Char('/') + userName + QStringLiteral(".pid"), true);
    }
    const QString runtime = support::ZUNOTMP::nsTempDir();
    return AgentPidFile(runtime.isEmpty() ? QString() : runtime + QStringLiteral("/zunoAgent.pid"));
}

QString AgentPidFile::readText() const
{
    if (m_path.isEmpty() || platform::typeOfItem(m_path) != platform::NSFileTypeRegular)
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(MaxPidFileSize));
}

std::optional<qint64> AgentPidFile::readPid() const
{
    if (const auto record = readRecord())
        return record->pid;
    // A pid alone, a final line feed allowed: what earlier versions wrote.
    QString text = readText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const qint64 pid = isDecimal(text, 18) ? text.toLongLong() : 0;
    return pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

std::optional<AgentPidFile::Record> AgentPidFile::readRecord() const
{
    QString text = readText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() != 4 || !isDecimal(fields[0], 18) || !isDecimal(fields[1], 20) ||
        !isDecimal(fields[2], 10) || !isBootIdentifier(fields[3]))
        return std::nullopt;
    bool fits = false;
    Record record{fields[0].toLongLong(), fields[1].toULongLong(), fields[2].toUInt(&fits),
                  fields[3].toLatin1()};
    if (record.pid <= 0 || !fits)
        return std::nullopt;
    return record;
}

bool AgentPidFile::write(qint64 pid) const
{
    platform::ProcessIdentity identity;
    const QByteArray boot = platform::bootIdentifier();
    if (m_path.isEmpty() || boot.isEmpty() || !platform::ProcessSignal::system().identityOf(pid, identity))
        return false;
    const QByteArray line = QByteArray::number(pid) + ' ' + QByteArray::number(identity.startTime) + ' ' +
                            QByteArray::number(platform::startingUserId()) + ' ' + boot + '\n';
    return platform::writeFileAtomically(m_path, line);
}

bool AgentPidFile::removeIfNaming(qint64 pid) const
{
    return readPid() == pid && QFile::remove(m_path);
}

std::optional<qint64> AgentPidFile::agentOf(uint uid, platform::ProcessIdentity *identity) const
{
    const auto record = readRecord();
    if (!record || record->uid != uid || record->boot != platform::bootIdentifier())
        return std::nullopt;
    platform::ProcessIdentity examined;
    if (!isAgentOf(record->pid, uid, &examined) &&
        !(m_rootsOwn && uid != 0 && isAgentOf(record->pid, 0, &examined)))
        return std::nullopt;
    // Another process took the pid since the file was written.
    if (examined.startTime != record->startTime)
        return std::nullopt;
    if (identity)
        *identity = examined;
    return record->pid;
}

void AgentPidFile::endAgentOf(uint uid) const
{
    platform::ProcessIdentity identity;
    if (const auto pid = agentOf(uid, &identity)) {
        ZUNOProcessHandler(*pid, {}, identity).killRunningProcess();
        return;
    }
    if (!readRecord() && readPid()) {
        ZBLogging::logEvent(QStringLiteral("The pid file %1 names a process by its id alone, which may be "
                                           "any process by now: no earlier agent is ended.")
                                .arg(m_path));
    }
}

bool AgentPidFile::isAgentOf(qint64 pid, uint uid, platform::ProcessIdentity *identity,
                             const platform::ProcessSignal &signal)
{
    platform::ProcessIdentity own;
    platform::ProcessIdentity other;
    if (pid == platform::currentProcessId() || !signal.identityOf(platform::currentProcessId(), own) ||
        !signal.identityOf(pid, other) || other.device != own.device || other.inode != own.inode)
        return false;
    QList<platform::ProcessEntry> entries;
    if (!platform::ProcessTable::system().snapshot(entries))
        return false;
    for (const platform::ProcessEntry &entry : std::as_const(entries)) {
        if (entry.pid == pid && entry.uid == uid && entry.identity == other) {
            if (identity)
                *identity = other;
            return true;
        }
    }
    return false;
}

} // namespace zuno::agent
