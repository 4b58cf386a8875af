#include "agent/EnforceRestrictionsAgentStrategy.h"

#include "agent/ZBCommand.h"
#include "agent/ZBLogging.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/UserDatabase.h"
#include "platform/Workspace.h"

#include <algorithm>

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
    ZUNOError error;
    m_blacklist = BlacklistedSoftwareHelper::loadBlacklistedSoftware(&error);
    // An agent that enforces nothing must not pass for one that has nothing to enforce.
    if (!error.isNull())
        ZBLogging::logEventAndPrintVerbose(
            QStringLiteral("No software is restricted: %1.").arg(error.localizedDescription()));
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
    using platform::Workspace;
    Program program;
    program.launch = true;
    program.entry.path = application.value(QStringLiteral("NSApplicationPath")).toString();
    program.entry.pid = application.value(QStringLiteral("NSApplicationProcessIdentifier")).toLongLong();
    const ZUNOProcessHandler::ProcessSerialNumber psn{
        low32(application.value(QStringLiteral("NSApplicationProcessSerialNumberHigh"))),
        low32(application.value(QStringLiteral("NSApplicationProcessSerialNumberLow")))};
    // The launch names the process as it was examined when it launched, so that a kill or removal
    // reaches that very process and file; never whatever holds its pid by now.
    const std::optional<platform::ProcessIdentity> identity = Workspace::launchedProcess(application);
    program.examined = identity.has_value();
    if (const std::optional<platform::ProcessIdentity> file = Workspace::launchedFile(application))
        program.entry.identity = *file;
    // Of a launch that names no process at all, nothing is known: it could not be examined.
    if (Workspace::launchedProcessRunsAnotherProgram(application))
        program.gone = platform::ProcessKill::Outcome::RunsAnotherProgram;
    else if (application.value(Workspace::ProcessEndedKey).toBool())
        program.gone = platform::ProcessKill::Outcome::HadEnded;
    program.run = Workspace::launchedRun(application);
    check(program, m_command ? m_command->userName() : QString(), psn);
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
    check({program, examined, platform::ProcessKill::Outcome::HadEnded}, username, psn);
}

void EnforceRestrictionsAgentStrategy::check(const Program &program, const QString &username,
                                             ZUNOProcessHandler::ProcessSerialNumber psn)
{
    const platform::ProcessIdentity &file = program.entry.identity;
    if (program.launch && program.run != 0 && reportedAlready({program.run, file.device, file.inode}, true)) {
        ZBLogging::printlnVerbose(
            QStringLiteral("Checked the launch of %1 (pid %2): its run was ended and reported already.")
                .arg(program.entry.path)
                .arg(program.entry.pid));
        return;
    }
    QStringList matches;
    if (!m_blacklist.isEmpty()) {
        const BlacklistMatching::PreparedPath path = BlacklistMatching::preparePath(program.entry.path);
        // Made at the first match: most programs match nothing.
        std::optional<ZUNOProcessHandler> handler;
        std::optional<Kill> kill;
        // The prepared patterns lie side by side, the list's entries in a tree: a scan walks the
        // former and looks an entry up only for a match.
        for (const BlacklistMatching::PreparedPattern &pattern : std::as_const(m_patterns)) {
            if (!BlacklistMatching::matches(pattern, path))
                continue;
            const auto it = m_blacklist.find(pattern.pattern);
            it.value().setIsRunning(true);
            const bool exempt = it.value().whitelistedUsers().contains(username);
            matches << QStringLiteral("'%1'%2").arg(it.key(), exempt ? QStringLiteral(" (its user is exempt)")
                                                                     : QString());
            if (exempt)
                continue;
            if (!handler) {
                handler.emplace(program.entry.pid, psn, program.examined ? std::optional(file) : std::nullopt,
                                *m_services.processSignal);
            }
            act({it.key(), it.value()}, program, username, *handler, kill);
        }
    }
    if (program.launch)
        sayLaunchChecked(program, matches);
}

void EnforceRestrictionsAgentStrategy::act(const Match &match, const Program &program,
                                           const QString &username, ZUNOProcessHandler &handler,
                                           std::optional<Kill> &kill)
{
    using Outcome = platform::ProcessKill::Outcome;
    if (match.item.killApp() && !kill)
        kill = killProgram(program, username, handler);
    // The other check ended and reported this run first.
    if (kill && kill->reportedAlready)
        return;
    const QString &path = program.entry.path;
    if (match.item.killApp()) {
        static const QHash<Outcome, QString> lines = {
            {Outcome::Killed, QStringLiteral("Killed process (%1) for blacklisted '%2'.")},
            {Outcome::HadEnded,
             QStringLiteral(
                 "Killed process (%1) for blacklisted '%2' (it had already ended: the kill was moot).")},
            {Outcome::RunsAnotherProgram,
             QStringLiteral("Did not kill process (%1) for blacklisted '%2': it runs another program now.")},
            {Outcome::Refused,
             QStringLiteral("Did not kill process (%1) for blacklisted '%2': it could not be examined or "
                            "signalled.")},
        };
        ZBLogging::logEventAndPrintVerbose(lines.value(kill->program.outcome).arg(path, match.key));
        for (qsizetype other = 0; other < kill->others.size(); ++other)
            ZBLogging::logEventAndPrintVerbose(lines.value(Outcome::Killed).arg(path, match.key));
    }
    if (match.item.deleteApp())
        deleteProgram(match.key, program.entry, program.examined);
    if (match.item.killApp() || !match.item.notified()) {
        const qint64 id = integerValue(match.item.blacklistID());
        notifyDaemonOfBlacklistedProcess(id, match.key, username, program.entry.pid, path);
        if (kill) {
            for (const platform::KilledProcess &other : std::as_const(kill->others))
                notifyDaemonOfBlacklistedProcess(id, match.key, username, other.process.pid, path);
        }
        match.item.setNotified(true);
    }
    notifyDaemonOfLaunch(handler, path);
}

EnforceRestrictionsAgentStrategy::Kill
EnforceRestrictionsAgentStrategy::killProgram(const Program &program, const QString &username,
                                              ZUNOProcessHandler &handler)
{
    Kill kill;
    // A launch that could not be examined had ended, or runs another program, before its check
    // (a short run, told afterwards): there was nothing left to end.
    kill.program = program.examined ? handler.killRunningProcess() : platform::ProcessKill{program.gone, 0};
    const platform::ProcessIdentity &file = program.entry.identity;
    const Run run{program.launch ? program.run : kill.program.run, file.device, file.inode};
    if (run.process != 0 && reportedAlready(run, program.launch)) {
        kill.reportedAlready = true;
        return kill;
    }
    // The children a launch forked before its end run on in its file; never another user's.
    const std::optional<uint> uid = platform::uidForUserName(username);
    if (program.launch && uid)
        kill.others = m_services.processSignal->killOtherRunsOf(program.entry, *uid);
    if (run.process != 0)
        remember({run, !program.launch, program.launch});
    for (const platform::KilledProcess &other : std::as_const(kill.others)) {
        if (other.run != 0)
            remember({{other.run, file.device, file.inode}, true, true});
    }
    return kill;
}

bool EnforceRestrictionsAgentStrategy::reportedAlready(const Run &run, bool launch) const
{
    return std::any_of(m_reportedRuns.cbegin(), m_reportedRuns.cend(), [&](const Reported &reported) {
        return reported.run == run && (launch ? reported.forLaunches : reported.forRescans);
    });
}

void EnforceRestrictionsAgentStrategy::remember(const Reported &reported)
{
    // A launch is told within moments of its start once the agent runs: a few hundred of the
    // latest runs are more than can be waiting, and the list stays short.
    constexpr qsizetype kRunsKept = 256;
    if (m_reportedRuns.size() == kRunsKept)
        m_reportedRuns.removeFirst();
    m_reportedRuns.append(reported);
}

void EnforceRestrictionsAgentStrategy::sayLaunchChecked(const Program &program,
                                                        const QStringList &matches) const
{
    if (!ZBCommand::verbose())
        return;
    ZBLogging::printlnVerbose(
        QStringLiteral("Checked the launch of %1 (pid %2) against the restricted-software list: %3.")
            .arg(program.entry.path)
            .arg(program.entry.pid)
            .arg(matches.isEmpty() ? QStringLiteral("no entry matches")
                                   : QStringLiteral("it matches ") + matches.join(QStringLiteral(", "))));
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
