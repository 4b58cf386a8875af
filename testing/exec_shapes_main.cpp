// Starts a program in the shapes a watch of program starts must see through, for its tests:
//   zuno-exec-shapes thread PROGRAM [ARGUMENT...]
//       a thread other than the main one execs PROGRAM;
//   zuno-exec-shapes after-main PROGRAM [ARGUMENT...]
//       the same, once the main thread has ended;
//   zuno-exec-shapes thread-user UID PROGRAM [ARGUMENT...]
//       a thread that alone became UID (its real, effective and saved user) execs PROGRAM;
//   zuno-exec-shapes clone-parent PROGRAM [ARGUMENT...]
//       a process made with CLONE_PARENT, a child of this one's parent, execs PROGRAM; its pid
//       is written on standard output and this process ends.
//   zuno-exec-shapes exec PROGRAM [ARGUMENT...]
//       execs PROGRAM at once;
//   zuno-exec-shapes fork-exit SECONDS
//       forks at once and ends, while its child runs SECONDS on;
//   zuno-exec-shapes daemon SECONDS
//       calls daemon() at once, and the process it leaves runs SECONDS on.
// The last three are for a copy of this program under another name, as the program restricted.
// Ends with 127 when an exec or a fork fails, 2 on a wrong command line.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void execOrEnd(char **program)
{
    ::execv(program[0], program);
    std::fprintf(stderr, "zuno-exec-shapes: %s: %s\n", program[0], std::strerror(errno));
    std::_Exit(127);
}

// The state letter of this process's main thread (Z once it has ended); 0 when it cannot be read.
char mainThreadState()
{
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[512] = {};
    const ssize_t length = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    const char *close = length > 0 ? std::strrchr(text, ')') : nullptr;
    return close && close[1] == ' ' ? close[2] : 0;
}

// Waits (at most 10 s) until the main thread has ended.
void awaitMainThreadsEnd()
{
    const timespec pause{0, 1000000};
    for (int waited = 0; waited < 10000 && mainThreadState() != 'Z'; ++waited)
        ::nanosleep(&pause, nullptr);
}

int usage()
{
    std::fprintf(stderr, "usage: zuno-exec-shapes thread|after-main|clone-parent|exec PROGRAM [ARGUMENT...]\n"
                         "       zuno-exec-shapes thread-user UID PROGRAM [ARGUMENT...]\n"
                         "       zuno-exec-shapes fork-exit|daemon SECONDS\n");
    return 2;
}

int runFor(const char *seconds)
{
    const double length = std::strtod(seconds, nullptr);
    timespec left{time_t(length), long((length - double(time_t(length))) * 1e9)};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    const std::string shape = argv[1];
    if (shape == "thread" || shape == "after-main") {
        char **program = argv + 2;
        std::thread([program, shape] {
            if (shape == "after-main")
                awaitMainThreadsEnd();
            execOrEnd(program);
        }).detach();
        if (shape == "after-main")
            ::syscall(SYS_exit, 0);
        ::pause();
        return 0;
    }
    if (shape == "thread-user" && argc > 3) {
        const auto uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
        char **program = argv + 3;
        std::thread([program, uid] {
            // The system call, not the C library's call, which would change every thread.
            if (::syscall(SYS_setresuid, uid, uid, uid) != 0) {
                std::perror("zuno-exec-shapes: setresuid");
                std::_Exit(127);
            }
            execOrEnd(program);
        }).detach();
        ::pause();
        return 0;
    }
    if (shape == "exec")
        execOrEnd(argv + 2);
    if (shape == "fork-exit") {
        const pid_t child = ::fork();
        if (child < 0) {
            std::perror("zuno-exec-shapes: fork");
            return 127;
        }
        return child == 0 ? runFor(argv[2]) : 0;
    }
    if (shape == "daemon") {
        if (::daemon(0, 0) != 0) {
            std::perror("zuno-exec-shapes: daemon");
            return 127;
        }
        return runFor(argv[2]);
    }
    if (shape == "clone-parent") {
        const long child = ::syscall(SYS_clone, CLONE_PARENT, nullptr, nullptr, nullptr, 0);
        if (child == 0)
            execOrEnd(argv + 2);
        if (child < 0) {
            std::perror("zuno-exec-shapes: clone");
            return 127;
        }
        std::printf("%ld\n", child);
        return 0;
    }
    return usage();
}
