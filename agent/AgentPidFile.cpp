#include "agent/AgentPidFile.h"

#include "agent/ZUNOProcessHandler.h"
#include "platform/CurrentProcess.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "support/ZUNOTMP.h"

#include <QFile>
#include <algorithm>

namespace zuno::agent {

namespace {

const QString RootPidFolder = QStringLiteral("/Library/Application Support/ZUNO/bin");
// Far more than any process id takes.
constexpr qint64 MaxPidFileSize = 64;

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
    // One to eighteen decimal digits, a final line feed allowed. Read by hand: the agent reads
    // this as it starts and needs no expression engine at rest.
    QString text = readText();
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.isEmpty() || text.size() > 18 ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint64 pid = text.toLongLong();
    return pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
}

bool AgentPidFile::write(qint64 pid) const
{
    return !m_path.isEmpty() && platform::writeFileAtomically(m_path, QByteArray::number(pid));
}

bool AgentPidFile::removeIfNaming(qint64 pid) const
{
    return readPid() == pid && QFile::remove(m_path);
}

std::optional<qint64> AgentPidFile::agentOf(uint uid, platform::ProcessIdentity *identity) const
{
    const auto pid = readPid();
    if (!pid)
        return std::nullopt;
    if (isAgentOf(*pid, uid, identity) || (m_rootsOwn && uid != 0 && isAgentOf(*pid, 0, identity)))
        return pid;
    return std::nullopt;
}

void AgentPidFile::endAgentOf(uint uid) const
{
    platform::ProcessIdentity identity;
    if (const auto pid = agentOf(uid, &identity))
        ZUNOProcessHandler(*pid, {}, identity).killRunningProcess();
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
