#pragma once
// A cgroup of the test's own that freezes one process (cgroup v2's cgroup.freeze where the kernel
// mounts the unified hierarchy, else cgroup v1's freezer): what a user's systemd manager can do
// to the processes of the user's units. It takes root; the process goes back to the cgroup it
// came from, thawed, and the cgroup is removed when the object goes.

#include <QString>

namespace zuno::testing {

class CgroupFreezer {
public:
    CgroupFreezer();
    ~CgroupFreezer();
    CgroupFreezer(const CgroupFreezer &) = delete;
    CgroupFreezer &operator=(const CgroupFreezer &) = delete;

    // Empty when the cgroup was made, else why not.
    QString failure() const { return m_failure; }
    // Moves pid into the cgroup and freezes it; true once the kernel says it is frozen.
    bool freeze(qint64 pid);
    // Thaws the cgroup; true once the kernel says it is.
    bool thaw();

private:
    bool setFrozen(bool frozen);
    bool writeTo(const QString &file, const QByteArray &text) const;

    bool m_unified = false;
    QString m_folder;
    QString m_failure;
    qint64 m_pid = 0;
    QString m_cameFrom; // the cgroup folder pid was in
};

} // namespace zuno::testing
