#pragma once
// The agent's pid file, which tells a new agent which earlier agent of the same user to end:
// the own process id as decimal text without a newline. As root it is the mapped
// "/Library/Application Support/ZUNO/bin/<user>.pid" in a folder of root's that nobody else may
// write; otherwise "zunoAgent.pid" in the user's runtime folder. A file there may name any
// process by now (a reboot, a hand), so a process is ended only when it is this program run by
// this user, or, named in root's own file, run with root's rights (the user's set-uid agent,
// which took root as its user too).

#include "platform/ProcessSignal.h"

#include <QString>
#include <optional>

namespace zuno::agent {

class AgentPidFile {
public:
    // The pid file of userName's agent for this process's rights; a null path when there is no
    // safe place for one.
    static AgentPidFile forUser(const QString &userName);
    // rootsOwn: the file lies in root's own folder, written by root's processes alone.
    explicit AgentPidFile(const QString &path, bool rootsOwn = false) : m_path(path), m_rootsOwn(rootsOwn) {}

    QString path() const { return m_path; }
    // The file's text; null when there is no regular file (a link is not followed) or it
    // cannot be read.
    QString readText() const;
    // The process id the file names: decimal digits only; nothing otherwise.
    std::optional<qint64> readPid() const;
    // Writes pid as a new file renamed into place, so that a reader sees all or nothing and
    // an item at the name (a link above all) is replaced, never written through.
    bool write(qint64 pid) const;
    // Removes the file when it names pid: the agent's own at its end. A file that another
    // agent has written since (or anything else at the name) stays.
    bool removeIfNaming(qint64 pid) const;

    // The process the file names when it is the agent of uid (isAgentOf), or in root's own file
    // the agent with root's rights; identity gets what was examined.
    std::optional<qint64> agentOf(uint uid, platform::ProcessIdentity *identity = nullptr) const;
    // Ends the agent of uid that the file names, if any: an earlier agent of the same user.
    void endAgentOf(uint uid) const;

    // Whether pid runs this program's own executable file as uid; identity gets what was
    // examined, for a signal that must reach that same process.
    static bool isAgentOf(qint64 pid, uint uid, platform::ProcessIdentity *identity = nullptr,
                          const platform::ProcessSignal &signal = platform::ProcessSignal::system());

private:
    QString m_path;
    bool m_rootsOwn = false;
};

} // namespace zuno::agent
