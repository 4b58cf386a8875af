#pragma once
// The agent's pid file, which tells a new agent which earlier agent of the same user to end. It
// names one process: one line "<pid> <start> <user> <boot>", the agent's process id, its start
// time in clock ticks since boot, the user it runs for (who started it, also once a set-uid agent
// took root as its user) and the boot it runs in. As root it is the mapped
// "/Library/Application Support/ZUNO/bin/<user>.pid" in a folder of root's that nobody else may
// write; otherwise "zunoAgent.pid" in the user's runtime folder. A file may outlive its agent (a
// kill, a crash, a reboot) and its pid be taken by any process since, another user's set-uid
// agent or root's own among them, so a process is ended only when it is the very process the
// file names (that pid with that start time in this boot, for this user) and runs this program
// as this user, or, named in root's own file, with root's rights (the user's set-uid agent). A
// file that names a pid alone (an agent of an earlier version wrote it) ends nothing.

#include "platform/ProcessSignal.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zuno::agent {

class AgentPidFile {
public:
    // What the file says of the process it names.
    struct Record {
        qint64 pid = 0;
        quint64 startTime = 0; // clock ticks since boot
        uint uid = 0;          // the user the agent runs for
        QByteArray boot;       // platform::bootIdentifier()
        bool operator==(const Record &) const = default;
    };

    // The pid file of userName's agent for this process's rights; a null path when there is no
    // safe place for one.
    static AgentPidFile forUser(const QString &userName);
    // rootsOwn: the file lies in root's own folder, written by root's processes alone.
    explicit AgentPidFile(const QString &path, bool rootsOwn = false) : m_path(path), m_rootsOwn(rootsOwn) {}

    QString path() const { return m_path; }
    // The file's text; null when there is no regular file (a link is not followed) or it
    // cannot be read.
    QString readText() const;
    // The process id the file names, in either form (the whole line, or a pid alone as earlier
    // versions wrote it); nothing when the text is neither.
    std::optional<qint64> readPid() const;
    // The whole line; nothing for any other text, a pid alone too.
    std::optional<Record> readRecord() const;
    // Names pid as the agent of the user this process runs for (platform::startingUserId()),
    // with its start time as it is now: written as a new file renamed into place, so that a
    // reader sees all or nothing and an item at the name (a link above all) is replaced, never
    // written through. False when pid cannot be examined or the file not written.
    bool write(qint64 pid) const;
    // Removes the file when it names pid: the agent's own at its end. A file that another
    // agent has written since (or anything else at the name) stays.
    bool removeIfNaming(qint64 pid) const;

    // The process the file names when it is still the agent of uid that wrote it: the record is
    // uid's, of this boot, and the process at its pid has its start time and is the agent of
    // uid (isAgentOf), or in root's own file the agent with root's rights; identity gets what
    // was examined.
    std::optional<qint64> agentOf(uint uid, platform::ProcessIdentity *identity = nullptr) const;
    // Ends the agent of uid that the file names, if any: an earlier agent of the same user,
    // reached only while it is the process examined (platform::ProcessSignal::killIfSame).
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
