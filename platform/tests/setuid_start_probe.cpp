// Resets what a set-uid start inherits, then prints the state it has, one "name=value" a line,
// for the set-uid cases of SetUidStart_test.cpp: "unreset=" for each item that could not be reset,
// then the scheduling, limits, timer, signals, terminal, session, groups, folder, descriptors,
// mask and environment; then it takes root as its user, as the agent does, and prints the home
// folder it acts in and whether a file that only root may read (the first argument, if any) is
// read as its user. It ends as the second argument says: "exit:N" (N) or "kill:N" (signal N).

#include "platform/ProcessRights.h"
#include "platform/SetUidStart.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

void print(const char *name, const QByteArray &value)
{
    std::printf("%s=%s\n", name, value.constData());
}

QByteArray limit(int resource)
{
    rlimit value{};
    ::getrlimit(resource, &value);
    const auto text = [](rlim_t v) {
        return v == RLIM_INFINITY ? QByteArray("unlimited") : QByteArray::number(quint64(v));
    };
    return text(value.rlim_cur) + "/" + text(value.rlim_max);
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList unreset = zuno::platform::resetStartersState();
    for (const QString &item : unreset)
        print("unreset", item.toUtf8());
    print("policy", QByteArray::number(::sched_getscheduler(0)));
    print("nice", QByteArray::number(::getpriority(PRIO_PROCESS, 0)));
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    ::sched_getaffinity(0, sizeof(cpus), &cpus);
    print("processors", QByteArray::number(CPU_COUNT(&cpus)));
    print("descriptors", limit(RLIMIT_NOFILE));
    print("core", limit(RLIMIT_CORE));
    print("stack", limit(RLIMIT_STACK));
    print("filesize", limit(RLIMIT_FSIZE));
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGPIPE}) {
        struct sigaction action {};
        ::sigaction(signal, nullptr, &action);
        print(("signal" + QByteArray::number(signal)).constData(), action.sa_handler == SIG_DFL ? "default"
                                                                   : action.sa_handler == SIG_IGN
                                                                       ? "ignored"
                                                                       : "handled");
    }
    sigset_t mask;
    ::sigprocmask(SIG_SETMASK, nullptr, &mask);
    print("blocked", QByteArray::number(sigismember(&mask, SIGUSR1) + sigismember(&mask, SIGTERM)));
    sigset_t pending;
    ::sigpending(&pending);
    int pendingCount = 0;
    for (int signal = 1; signal < SIGRTMIN; ++signal)
        pendingCount += sigismember(&pending, signal);
    print("pending", QByteArray::number(pendingCount));
    itimerval timer{};
    ::getitimer(ITIMER_REAL, &timer);
    print("timer", QByteArray::number(qint64(timer.it_value.tv_sec) * 1000000 + timer.it_value.tv_usec));
    QFile stat(QStringLiteral("/proc/self/stat"));
    stat.open(QIODevice::ReadOnly);
    const QByteArray line = stat.readAll();
    stat.close();
    // After the command's ")": state, parent, group, session, terminal.
    print("terminal", line.mid(line.lastIndexOf(')') + 2).split(' ').value(4));
    print("session-leader", ::getsid(0) == ::getpid() ? "yes" : "no");
    print("group", QByteArray::number(::getgid()) + "/" + QByteArray::number(::getegid()));
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    std::sort(groups.begin(), groups.end());
    QByteArrayList groupList;
    for (const gid_t group : groups)
        groupList << QByteArray::number(group);
    print("groups", groupList.join(','));
    print("folder", QDir::currentPath().toUtf8());
    QByteArrayList open;
    if (DIR *folder = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(folder)) {
            if (entry->d_name[0] != '.' && QByteArray(entry->d_name).toInt() != ::dirfd(folder))
                open << entry->d_name;
        }
        ::closedir(folder);
    }
    std::sort(open.begin(), open.end());
    print("descriptors-open", open.join(','));
    const mode_t mask2 = ::umask(0);
    print("umask", QByteArray::number(mask2, 8));
    for (char **each = environ; each && *each; ++each)
        print("environment", *each);
    // As the agent, which takes root as its real user too: the user it acts for stays its starter.
    print("root", ::setuid(0) == 0 ? "yes" : "no");
    print("home", zuno::platform::homeFolder().toUtf8());
    if (argc > 1)
        print("read-as-user", zuno::platform::readFileAsUser(QString::fromLocal8Bit(argv[1]), 64).isNull()
                                  ? "refused"
                                  : "read");
    std::fflush(stdout);
    const QByteArray end = argc > 2 ? QByteArray(argv[2]) : QByteArray("exit:0");
    const int number = end.mid(end.indexOf(':') + 1).toInt();
    if (end.startsWith("kill:"))
        ::raise(number);
    return number;
}
