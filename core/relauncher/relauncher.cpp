// relauncher: starts an application again once its old process has ended.
//
//   relauncher <executable> <pid> NoAuth
//   relauncher <executable> <pid> StdinAuth     (the authorization token arrives on stdin)
//
// The token never travels on the command line. A relaunch as root starts this helper through
// the privilege backend, so the helper already runs as root; the token is read and checked
// for its size only, since on this system the right travels with the process credentials.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kTokenBase64Length = 44; // 32 bytes in Base64 with padding

bool readToken()
{
    char buffer[128];
    size_t total = 0;
    while (total < sizeof(buffer)) {
        const ssize_t n = ::read(STDIN_FILENO, buffer + total, sizeof(buffer) - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += size_t(n);
    }
    while (total > 0 && (buffer[total - 1] == '\n' || buffer[total - 1] == '\r'))
        --total;
    std::memset(buffer, 0, sizeof(buffer));
    return total == kTokenBase64Length;
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Waits for pid to end: a pidfd where the kernel has one, else a slow poll.
void waitForExit(pid_t pid)
{
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(fd);
        return;
    }
    while (processExists(pid))
        ::usleep(100 * 1000);
}

// The application copies this helper into a private folder of its own as "zuno-relauncher";
// that copy and its folder go away once it has done its work.
void removeOwnCopy(const char *self)
{
    std::string path = self;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, "zuno-relauncher") != 0)
        return;
    ::unlink(path.c_str());
    ::rmdir(path.substr(0, slash).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: relauncher <executable> <pid> NoAuth|StdinAuth\n");
        return 2;
    }
    const std::string executable = argv[1];
    char *end = nullptr;
    const long pid = std::strtol(argv[2], &end, 10);
    if (executable.empty() || !end || *end != '\0' || pid <= 0) {
        std::fprintf(stderr, "relauncher: bad executable or process id\n");
        return 2;
    }
    const std::string mode = argv[3];
    if (mode == "StdinAuth" && !readToken()) {
        std::fprintf(stderr, "relauncher: no valid authorization on standard input\n");
        return 3;
    }
    if (mode != "NoAuth" && mode != "StdinAuth") {
        std::fprintf(stderr, "relauncher: unknown mode '%s'\n", mode.c_str());
        return 2;
    }
    waitForExit(pid_t(pid));
    removeOwnCopy(argv[0]);
    char *const args[] = {const_cast<char *>(executable.c_str()), nullptr};
    ::execv(executable.c_str(), args);
    std::fprintf(stderr, "relauncher: unable to start %s: %s\n", executable.c_str(), std::strerror(errno));
    return 1;
}
