#pragma once
// Enforces the restricted-software list: each program about to be launched in the user's
// session and, on every rescan, each process of the table is matched against every entry;
// a match is ended and its program removed as the entry says, and reported to the daemon
// through the command. Driven on the agent's main thread only.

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

    // Loads the list again; every entry starts as neither running nor reported.
    void initRestrictionsList();
    const BlacklistedSoftwareList &blacklist() const { return m_blacklist; }

    // Without a command the list is still enforced, but nothing is reported.
    void setCommand(std::shared_ptr<StrategyCommand> command) { m_command = std::move(command); }
    std::shared_ptr<StrategyCommand> command() const { return m_command; }

    // The workspace's launch details ("NSApplicationPath", the serial number halves,
    // "NSApplicationProcessIdentifier", and the process's identity as it was examined, see
    // platform/Workspace.h). A launch may be told after its process ended (a short run): it is
    // matched, logged and reported all the same, and nothing is ended or removed; so is one that
    // carries no identity.
    void launchingApplication(const QVariant &notification) override;
    void manageFramework(const QVariant &) override;
    // The rescan of every process, from the agent's timer.
    void fewSecondHandler(const QVariant &timer = {});

    void checkApplication(const QVariantMap &application);
    // owners caches user names for the length of one rescan.
    void checkProcess(const platform::ProcessEntry &process, QHash<uint, QString> &owners);
    // program.identity is what the kill and the removal check; examined false when the program
    // could not be examined (a launch whose process had ended), and it is then neither
    // signalled nor removed.
    void checkProcessOrApplication(const platform::ProcessEntry &program, const QString &username,
                                   ZUNOProcessHandler::ProcessSerialNumber psn, bool examined = true);
    void notifyDaemonOfBlacklistedProcess(qint64 blacklistID, const QString &process, const QString &owner,
                                          qint64 pid, const QString &appPath);

private:
    struct Match {
        const QString &key;
        BlacklistedItem &item;
    };
    void act(const Match &match, const platform::ProcessEntry &program, const QString &username,
             bool examined, ZUNOProcessHandler &handler);
    void deleteProgram(const QString &key, const platform::ProcessEntry &program, bool examined);
    void notifyDaemonOfLaunch(const ZUNOProcessHandler &handler, const QString &path);
    void post(const QString &name, const QVariantMap &userInfo);

    RestrictionServices m_services;
    std::shared_ptr<StrategyCommand> m_command;
    BlacklistedSoftwareList m_blacklist;
    QList<BlacklistMatching::PreparedPattern> m_patterns; // in the list's key order
};

} // namespace zuno::agent
