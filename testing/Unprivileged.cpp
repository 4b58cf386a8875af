#include "testing/Unprivileged.h"

#include <cerrno>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuno::testing {

int runUnprivileged(const std::function<int()> &body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0 ||
            ::setresuid(UnprivilegedId, UnprivilegedId, UnprivilegedId) != 0)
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

} // namespace zuno::testing
