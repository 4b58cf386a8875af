#include "testing/Unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuno::testing {

namespace {

// Forks, lets drop() change the child's identity, runs body there; body's answer or -1.
int runChanged(const std::function<bool()> &drop, const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (!drop())
            ::_exit(255);
        ::_exit(body() & 0xff);
    }
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int runInChild(const std::function<int()> &body)
{
    return runChanged([] { return true; }, body);
}

int runAsUser(unsigned uid, unsigned gid, const std::function<int()> &body)
{
    return runChanged(
        [uid, gid] {
            return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                   ::setresuid(uid, uid, uid) == 0;
        },
        body);
}

int runUnprivileged(const std::function<int()> &body)
{
    return runAsUser(UnprivilegedId, UnprivilegedId, body);
}

int runElevatedFor(unsigned uid, const std::function<int()> &body)
{
    return runChanged([uid] { return ::setresuid(uid, 0, 0) == 0; }, body);
}

} // namespace zuno::testing
