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

// Forks, drops the child to UnprivilegedId, runs body there and answers what body returned
// (0..255); -1 when the child could not drop its rights or died.
int runUnprivileged(const std::function<int()> &body);

} // namespace zuno::testing
