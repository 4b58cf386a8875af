#pragma once
// Runs a piece of a test as an unprivileged user (uid and gid 65534) in a forked child, for
// the branches that root never takes. The child's answer is its exit status.

#include "testing/FolderForOtherUsers.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

// Skips the calling test (or fixture set-up) with the reason, unless the process is root:
// dropping to another user and the branches only root takes need it. CI runs as root.
#define ZUNO_SKIP_UNLESS_ROOT(reason)                                                                        \
    if (::geteuid() == 0) {                                                                                  \
    } else                                                                                                   \
        GTEST_SKIP() << "needs root: " << reason

namespace zuno::testing {

constexpr int UnprivilegedId = 65534;

// Forks and runs body in the child as it is (for a part that changes process-wide limits);
// answers what body returned (0..254), -1 when the child died.
int runInChild(const std::function<int()> &body);
// The same for a body that might hang: -1 also when the child has not ended within bound
// (stretched by the time scale), and it is killed then.
int runInChildWithin(std::chrono::milliseconds bound, const std::function<int()> &body);

// Forks, drops the child to UnprivilegedId, runs body there and answers what body returned
// (0..255); -1 when the child could not drop its rights or died.
int runUnprivileged(const std::function<int()> &body);

// The same as another user: forks, drops the child to uid and gid (real, effective and saved),
// runs body there and answers what it returned; -1 when the child could not drop or died.
int runAsUser(unsigned uid, unsigned gid, const std::function<int()> &body);

// The same as an elevated process: the child's real user becomes uid while its effective and
// saved user stay root, as in a set-uid program after it started.
int runElevatedFor(unsigned uid, const std::function<int()> &body);

// Programs of the build copied where another user can run them: a build below a folder that
// user cannot enter (below /root, mode 0700) would otherwise fail every test that runs one of
// them as that user. The copies, and the build's libraries they load, lie in a folder of its own
// (testing/FolderForOtherUsers.h), laid out as the build is (bin/, libexec/zuno/, lib/zuno/);
// it is removed when this object goes. Files are linked where the file system allows, else
// copied.
class ProgramsForOtherUsers {
public:
    // Full paths of programs in the build.
    explicit ProgramsForOtherUsers(const QStringList &programs);
    ~ProgramsForOtherUsers();
    ProgramsForOtherUsers(const ProgramsForOtherUsers &) = delete;
    ProgramsForOtherUsers &operator=(const ProgramsForOtherUsers &) = delete;

    // Empty when everything is in place, else why not (a test skips with it).
    QString failure() const { return m_failure; }
    // The copy of one of the programs given.
    QString path(const QString &program) const;
    // NAME=value entries a copy runs with: the copied libraries first (LD_LIBRARY_PATH) and
    // the copied stand-ins as the tool map's folder (ZUNO_LIBEXEC_DIR).
    QStringList environment() const;
    // Sets them in this process: for a forked child, before it runs a copy.
    void setEnvironment() const;

private:
    FolderForOtherUsers m_folder;
    QString m_failure;
};

} // namespace zuno::testing
