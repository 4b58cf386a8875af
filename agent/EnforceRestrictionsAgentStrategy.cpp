#include "agent/EnforceRestrictionsAgentStrategy.h"

#include "agent/ZBLogging.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/UserDatabase.h"
#include "platform/Workspace.h"

namespace zuno::agent {

namespace {

quint32 low32(const QVariant &value)
{
    return quint32(value.toULongLong() & 0xffffffffu);
}

// The id's leading decimal number; 0 when it has none.
qint64 integerValue(const QString &text)
{
    qsizetype position = 0;
    qint64 value = 0;
    return core::ZUNOStringHelpers::scanInteger(text, position, &value) ? value : 0;
}

} // namespace

EnforceRestrictionsAgentStrategy::EnforceRestrictionsAgentStrategy(RestrictionServices services)
    : m_services(services)
{
    initRestrictionsList();
}

void EnforceRestrictionsAgentStrategy::initRestrictionsList()
{
    m_blacklist = BlacklistedSoftwareHelper::loadBlacklistedSoftware();
    m_patterns.clear();
    for (auto it = m_blacklist.cbegin(); it != m_blacklist.cend(); ++it)
        m_patterns.append(BlacklistMatching::preparePattern(it.key(), it.value().requireExactMatch()));
}

void EnforceRestrictionsAgentStrategy::launchingApplication(const QVariant &notification)
{
    checkApplication(notification.toMap());
}

void EnforceRestrictionsAgentStrategy::manageFramework(const QVariant &)
{
    initRestrictionsList();
}

void EnforceRestrictionsAgentStrategy::fewSecondHandler(const QVariant &)
{
    QList<platform::ProcessEntry> processes;
    if (!m_services.processTable->snapshot(processes))
        processes.clear();
    for (BlacklistedItem &item : m_blacklist)
        item.setIsRunning(false);
    QHash<uint, QString> owners;
    for (const platform::ProcessEntry &process : std::as_const(processes))
        checkProcess(process, owners);
    for (BlacklistedItem &item : m_blacklist) {
        if (!item.isRunning())
            item.setNotified(false);
    }
}

void EnforceRestrictionsAgentStrategy::checkApplication(const QVariantMap &application)
{
    if (m_blacklist.isEmpty())
        return;
    platform::ProcessEntry program;
    program.path = application.value(QStringLiteral("NSApplicationPath")).toString();
    program.pid = application.value(QStringLiteral("NSApplicationProcessIdentifier")).toLongLong();
    const ZUNOProcessHandler::ProcessSerialNumber psn{
        low32(application.value(QStringLiteral("NSApplicationProcessSerialNumberHigh"))),
        low32(application.value(QStringLiteral("NSApplicationProcessSerialNumberLow")))};
    // The launch names the process as it was examined when it launched, so that a kill or removal
    // reaches that very process and file; never whatever holds its pid by now.
    const std::optional<platform::ProcessIdentity> identity =
        platform::Workspace::launchedProcess(application);
    if (identity)
        program.identity = *identity;
    checkProcessOrApplication(program, m_command ? m_command->userName() : QString(), psn,
                              identity.has_value());
}

void EnforceRestrictionsAgentStrategy::checkProcess(const platform::ProcessEntry &process,
                                                    QHash<uint, QString> &owners)
{
    auto owner = owners.constFind(process.uid);
    if (owner == owners.cend()) {
        const QString name = platform::userNameForUid(process.uid);
        owner = owners.insert(process.uid, name.isNull() ? QStringLiteral("") : name);
    }
    checkProcessOrApplication(process, *owner, {});
}

void EnforceRestrictionsAgentStrategy::checkProcessOrApplication(const platform::ProcessEntry &program,
                                                                 const QString &username,
                                                                 ZUNOProcessHandler::ProcessSerialNumber psn,
                                                                 bool examined)
{
    if (m_blacklist.isEmpty())
        return;
    const BlacklistMatching::PreparedPath path = BlacklistMatching::preparePath(program.path);
    // Made at the first match: most programs match nothing.
    std::optional<ZUNOProcessHandler> handler;
    // The prepared patterns lie side by side, the list's entries in a tree: a scan walks the
    // former and looks an entry up only for a match.
    for (const BlacklistMatching::PreparedPattern &pattern : std::as_const(m_patterns)) {
        if (!BlacklistMatching::matches(pattern, path))
            continue;
        const auto it = m_blacklist.find(pattern.pattern);
        it.value().setIsRunning(true);
        if (it.value().whitelistedUsers().contains(username))
            continue;
        if (!handler) {
            handler.emplace(program.pid, psn, examined ? std::optional(program.identity) : std::nullopt,
                            *m_services.processSignal);
        }
        act({it.key(), it.value()}, program, username, examined, *handler);
    }
}

void EnforceRestrictionsAgentStrategy::act(const Match &match, const platform::ProcessEntry &program,
                                           const QString &username, bool examined,
                                           ZUNOProcessHandler &handler)
{
    if (match.item.killApp()) {
        handler.killRunningProcess();
        // A launch that could not be examined had ended before its check (a short run, told
        // afterwards): there was nothing left to end.
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("Killed process (%1) for blacklisted '%2'%3.")
                .arg(program.path, match.key,
                     examined ? QString() : QStringLiteral(" (it had already ended: the kill was moot)")));
    }
    if (match.item.deleteApp())
        deleteProgram(match.key, program, examined);
    if (match.item.killApp() || !match.item.notified()) {
        notifyDaemonOfBlacklistedProcess(integerValue(match.item.blacklistID()), match.key, username,
                                         program.pid, program.path);
        match.item.setNotified(true);
    }
    notifyDaemonOfLaunch(handler, program.path);
}

void EnforceRestrictionsAgentStrategy::deleteProgram(const QString &key,
                                                     const platform::ProcessEntry &program, bool examined)
{
    const QString target = BlacklistMatching::deletePath(program.path);
    const QString refusal = examined ? m_services.removal->removeProgram(target, program)
                                     : QStringLiteral("the program could not be examined");
    // Only a removal that happened says it did.
    ZBLogging::logEventAndPrintVerbose(
        refusal.isNull()
            ? QStringLiteral("Deleted executable (%1) for blacklisted '%2'.").arg(program.path, key)
            : QStringLiteral("Refused to delete %1 for blacklisted '%2': %3.").arg(target, key, refusal));
}

void EnforceRestrictionsAgentStrategy::notifyDaemonOfBlacklistedProcess(qint64 blacklistID,
                                                                        const QString &process,
                                                                        const QString &owner, qint64 pid,
                                                                        const QString &appPath)
{
    post(BlacklistEvent, {{QStringLiteral("BlacklistID"), blacklistID},
                          {QStringLiteral("Process"), process},
                          {QStringLiteral("Owner"), owner},
                          {QStringLiteral("ProcessID"), qint32(pid)},
                          {QStringLiteral("AppPath"), appPath}});
}

void EnforceRestrictionsAgentStrategy::notifyDaemonOfLaunch(const ZUNOProcessHandler &handler,
                                                            const QString &path)
{
    post(AppLaunchingEvent,
         {{QStringLiteral("NSApplicationProcessIdentifier"), QString::number(handler.pid())},
          {QStringLiteral("NSApplicationProcessSerialNumberHigh"), handler.psn().highLongOfPSN},
          {QStringLiteral("NSApplicationProcessSerialNumberLow"), handler.psn().lowLongOfPSN},
          {QStringLiteral("NSApplicationPath"), path},
          {QStringLiteral("NSApplicationName"), path}});
}

void EnforceRestrictionsAgentStrategy::post(const QString &name, const QVariantMap &userInfo)
{
    if (m_command)
        m_command->postNotificationToDaemon(name, userInfo);
}

} // namespace zuno::agent
