/*
 * Runs a dbus-daemon for the test on a socket in the object's folder and points the bus address
 * variables of the chosen roles at it. Both constructors build a configuration and pass it to
 * start(), which spawns the daemon, waits for its address line and then replaces the variables,
 * saving their old values. When a step before that fails, the environment stays untouched. The
 * destructor restores the variables before it ends the daemon.
 */
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zuno::testing {

namespace {

struct BusVariable {
    PrivateBus::Role role;
    const char *name;
};

// The roles are bits of a mask, so one bus can stand in for several of these at once.
const BusVariable kVariables[] = {{PrivateBus::SessionBus, "DBUS_SESSION_BUS_ADDRESS"},
                                  {PrivateBus::SystemBus, "DBUS_SYSTEM_BUS_ADDRESS"},
                                  {PrivateBus::DaemonBus, "ZUNO_DAEMON_BUS_ADDRESS"}};

// An open policy: any user may connect, own any name, send to any destination and eavesdrop.
QByteArray configFor(const QString &socketPath)
{
    return QByteArray("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n  <type>session</type>\n  <listen>unix:path=") +
           QFile::encodeName(socketPath) +
           QByteArray("</listen>\n  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n    <allow user=\"*\"/>\n"
                      "  </policy>\n</busconfig>\n");
}

// The system bus's default rules, as Debian's system.conf has them, and the given policy files.
QByteArray systemConfigFor(const QString &socketPath, const QStringList &policyFiles)
{
    QByteArray config("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n  <type>system</type>\n  <listen>unix:path=");
    config += QFile::encodeName(socketPath);
    config +=
        "</listen>\n  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow user=\"*\"/>\n    <deny own=\"*\"/>\n    <deny send_type=\"method_call\"/>\n"
        "    <allow send_type=\"signal\"/>\n"
        "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
        "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
        "    <allow receive_type=\"method_call\"/>\n    <allow receive_type=\"method_return\"/>\n"
        "    <allow receive_type=\"error\"/>\n    <allow receive_type=\"signal\"/>\n"
        "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
        "    <allow send_destination=\"org.freedesktop.DBus\"\n"
        "           send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
        "  </policy>\n";
    // Placed after the default policy because in dbus-daemon the last matching rule wins, so the
    // files' allow rules can lift the denials above.
    for (const QString &file : policyFiles)
        config += "  <include>" + QFile::encodeName(file) + "</include>\n";
    return config + "</busconfig>\n";
}

// Whether a whole line arrives on fd before the deadline.
bool readsALine(int fd, std::chrono::milliseconds timeout)
{
    // Fixed once, outside the loop, so that interrupted calls and partial lines do not extend the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wanted{fd, POLLIN, 0};
        if (left.count() <= 0)
            return false;
        const int events = ::poll(&wanted, 1, int(left.count()));
        if (events < 0 && errno == EINTR)
            continue;
        if (events <= 0)
            return false;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes means the daemon closed its end, most likely by exiting, and no line
        // will come.
        if (got <= 0)
            return false;
        // The text itself is dropped, since start() already knows the socket's path.
        if (std::memchr(buffer, '\n', size_t(got)))
            return true;
    }
}

} // namespace

PrivateBus::PrivateBus(unsigned roles) : m_roles(roles)
{
    start(configFor(m_dir.filePath(QStringLiteral("bus"))));
}

PrivateBus::PrivateBus(const QStringList &policyFiles)
{
    // Other users reach the socket (which the bus makes writable for all) through the folder.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    start(systemConfigFor(m_dir.filePath(QStringLiteral("bus")), policyFiles));
}

void PrivateBus::start(const QByteArray &configText)
{
    const QString socketPath = m_dir.filePath(QStringLiteral("bus"));
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(configText);
    config.close();

    // The daemon prints its address on descriptor 3 once it listens: that line is the
    // handshake.
    int ready[2];
    // Close-on-exec keeps both pipe ends out of the daemon, while the copy that dup2 makes on
    // descriptor 3 stays open there.
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    // Not the test's own output: a test that dies leaves its daemon behind, and a daemon that
    // held the test's output would keep ctest waiting for that output's end.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray configArg = "--config-file=" + QFile::encodeName(configPath);
    char *argv[] = {const_cast<char *>("dbus-daemon"),       const_cast<char *>(configArg.constData()),
                    const_cast<char *>("--nofork"),          const_cast<char *>("--nopidfile"),
                    const_cast<char *>("--print-address=3"), nullptr};
    // Looks the daemon up in PATH. A failed spawn leaves the pid unspecified, and -1 keeps the
    // destructor from signalling some other process.
    if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    // The parent's own write end has to be closed by now, or a daemon that exits early would not
    // show as end of file and the wait would last its full time.
    const bool listening = m_pid > 0 && readsALine(ready[0], scaled(std::chrono::seconds(20)));
    ::close(ready[0]);
    // The address stays empty here, but m_pid is kept, so the destructor still ends a daemon that
    // started without announcing itself.
    if (!listening)
        return;
    m_address = QStringLiteral("unix:path=") + socketPath;
    for (const BusVariable &variable : kVariables) {
        if (!(m_roles & variable.role))
            continue;
        // A variable that was unset gets no entry, which is how the destructor knows to unset it
        // again instead of restoring a value.
        if (const char *value = std::getenv(variable.name))
            m_saved[variable.name] = value;
        setenv(variable.name, m_address.toLocal8Bit().constData(), 1);
    }
}

PrivateBus::~PrivateBus()
{
    for (const BusVariable &variable : kVariables) {
        if (!isRunning() || !(m_roles & variable.role))
            continue;
        const auto it = m_saved.find(variable.name);
        if (it != m_saved.end())
            setenv(variable.name, it->second.c_str(), 1);
        else
            unsetenv(variable.name);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        // Waits until the daemon has ended, so that no zombie process is left behind.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace zuno::testing
