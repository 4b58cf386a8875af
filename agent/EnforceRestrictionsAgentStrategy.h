#pragma once
// Enforces the restricted-software list: each program about to be launched in the user's
// session and, on every rescan, each process of the table is matched against every entry;
// a match is ended and its program removed as the entry says, and reported to the daemon
// through the command. A launch that is ended takes with it every other process of the user
// that runs its file (the children it forked). A run is reported by one of the two checks, never
// both: a launch told after the rescan ended its run is not reported again, nor the reverse. Driven on the
// agent's main thread only.

#include "agent/AgentStrategyProtocol.h"
#include "agent/BlacklistMatching.h"
#include "agent/BlacklistedSoftwareHelper.h"
#include "agent/StrategyCommand.h"
#include "agent/ZUNOProcessHandler.h"
#include "platform/ProcessSignal.h"
#include "platform/ProcessTable.h"
#include "platform/SafeRemoval.h"

#include <QHash>
#include <memory>
#include <optional>

namespace zuno::agent {

// The system facilities the enforcement acts through; tests hand in their own. Not owned.
struct RestrictionServices {
    const platform::ProcessTable *processTable = &platform::ProcessTable::system();
    const platform::ProcessSignal *processSignal = &platform::ProcessSignal::system();
    const platform::SafeRemoval *removal = &platform::SafeRemoval::system();
};

class EnforceRestrictionsAgentStrategy : public AgentStrategyProtocol {
public:
    static inline const QString BlacklistEvent = QStringLiteral("com.zunosoftware.zuno.blacklistEvent");
    static inline const QString AppLaunchingEvent = QStringLiteral("com.zunosoftware.zuno.appLaunchingEvent");

    // Loads the list.
    explicit EnforceRestrictionsAgentStrategy(RestrictionServices services = {});

    // Loads the list again; every entry starts as neither running nor reported. A list that
    // cannot be read is said in the client log, with why, and nothing is restricted.
    void initRestrictionsList();
    const BlacklistedSoftwareList &blacklist() const { return m_blacklist; }

    // Without a command the list is still enforced, but nothing is reported.
    void setCommand(std::shared_ptr<StrategyCommand> command) { m_command = std::move(command); }
    std::shared_ptr<StrategyCommand> command() const { return m_command; }

    // The workspace's launch details ("NSApplicationPath", the serial number halves,
    // "NSApplicationProcessIdentifier", and the process's identity as it was examined, see
    // platform/Workspace.h). A launch may be told after its process ended (a short run), or
    // started another program: it is matched, logged and reported all the same, and nothing is
    // removed, nor is its process ended; so is one that carries no identity. With -verbose each
    // launch says which entries matched, or that none did.
    void launchingApplication(const QVariant &notification) override;
    void manageFramework(const QVariant &) override;
    // The rescan of every process, from the agent's timer.
    void fewSecondHandler(const QVariant &timer = {});

    void checkApplication(const QVariantMap &application);
    // owners caches user names for the length of one rescan.
    void checkProcess(const platform::ProcessEntry &process, QHash<uint, QString> &owners);
    // program.identity is what the kill and the removal check; examined false when the program
    // could not be examined (a run that had ended), and it is then neither signalled nor
    // removed.
    void checkProcessOrApplication(const platform::ProcessEntry &program, const QString &username,
                                   ZUNOProcessHandler::ProcessSerialNumber psn, bool examined = true);
    void notifyDaemonOfBlacklistedProcess(qint64 blacklistID, const QString &process, const QString &owner,
                                          qint64 pid, const QString &appPath);

private:
    // A program as one check sees it.
    struct Program {
        // identity: as examined; of one that was not, the file it ran (start time 0) or nothing.
        platform::ProcessEntry entry;
        bool examined = true;
        // Of one that was not examined: what had become of it (had ended, runs another program,
        // or unknown).
        platform::ProcessKill::Outcome gone = platform::ProcessKill::Outcome::Refused;
        quint64 run = 0; // ProcessKill::run; 0 when unknown
        bool launch = false;
    };
    // A run, one program's in one process: the kernel's id of the process and the file.
    struct Run {
        quint64 process = 0;
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Run &) const = default;
    };
    // What the kill of one check did, made at its first killing match: to the program, and to
    // the other runs of a launch's file.
    struct Kill {
        platform::ProcessKill program;
        QList<platform::KilledProcess> others;
        bool reportedAlready = false; // its run was ended and reported by the other check
    };
    struct Match {
        const QString &key;
        BlacklistedItem &item;
    };
    void check(const Program &program, const QString &username, ZUNOProcessHandler::ProcessSerialNumber psn);
    void act(const Match &match, const Program &program, const QString &username, ZUNOProcessHandler &handler,
             std::optional<Kill> &kill);
    Kill killProgram(const Program &program, const QString &username, ZUNOProcessHandler &handler);
    void deleteProgram(const QString &key, const platform::ProcessEntry &program, bool examined);
    void sayLaunchChecked(const Program &program, const QStringList &matches) const;
    void notifyDaemonOfLaunch(const ZUNOProcessHandler &handler, const QString &path);
    void post(const QString &name, const QVariantMap &userInfo);
    // A run reported, and which checks report it no more: a launch's that the rescan ended, the
    // rescan's that a launch ended, neither's that a launch's look for other runs ended.
    struct Reported {
        Run run;
        bool forLaunches = false;
        bool forRescans = false;
    };
    bool reportedAlready(const Run &run, bool launch) const;
    void remember(const Reported &reported);

    RestrictionServices m_services;
    std::shared_ptr<StrategyCommand> m_command;
    BlacklistedSoftwareList m_blacklist;
    QList<BlacklistMatching::PreparedPattern> m_patterns; // in the list's key order
    // The runs ended and reported lately, oldest first: a launch is told after the fact, and may
    // come after the rescan ended its run.
    QList<Reported> m_reportedRuns;
};

} // namespace zuno::agent
