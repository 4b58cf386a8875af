#pragma once
// Runs a piece of a test as an unprivileged user (uid and gid 65534) in a forked child, for
// the branches that root never takes. The child's answer is its exit status.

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

// Forks, drops the child to UnprivilegedId, runs body there and answers what body returned
// (0..255); -1 when the child could not drop its rights or died.
int runUnprivileged(const std::function<int()> &body);

// The same as another user: forks, drops the child to uid and gid (real, effective and saved),
// runs body there and answers what it returned; -1 when the child could not drop or died.
int runAsUser(unsigned uid, unsigned gid, const std::function<int()> &body);

// The same as an elevated process: the child's real user becomes uid while its effective and
// saved user stay root, as in a set-uid program after it started.
int runElevatedFor(unsigned uid, const std::function<int()> &body);

} // namespace zuno::testing
