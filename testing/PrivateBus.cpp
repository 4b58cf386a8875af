#include "testing/PrivateBus.h"

#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace zuno::testing {

namespace {

const char *const kVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                                  "ZUNO_DAEMON_BUS_ADDRESS"};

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

} // namespace

PrivateBus::PrivateBus()
{
    const QString socketPath = m_dir.filePath(QStringLiteral("bus"));
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(configFor(socketPath));
    config.close();

    const QByteArray configArg = "--config-file=" + QFile::encodeName(configPath);
    char *argv[] = {const_cast<char *>("dbus-daemon"), const_cast<char *>(configArg.constData()),
                    const_cast<char *>("--nofork"), const_cast<char *>("--nopidfile"), nullptr};
    if (posix_spawnp(&m_pid, "dbus-daemon", nullptr, nullptr, argv, environ) != 0) {
        m_pid = -1;
        return;
    }
    // Wait until the daemon listens on its socket.
    for (int i = 0; i < 500 && !QFile::exists(socketPath); ++i)
        QThread::msleep(10);
    if (!QFile::exists(socketPath))
        return;
    m_address = QStringLiteral("unix:path=") + socketPath;
    for (const char *name : kVariables) {
        if (const char *value = std::getenv(name))
            m_saved[name] = value;
        setenv(name, m_address.toLocal8Bit().constData(), 1);
    }
}

PrivateBus::~PrivateBus()
{
    for (const char *name : kVariables) {
        const auto it = m_saved.find(name);
        if (it != m_saved.end())
            setenv(name, it->second.c_str(), 1);
        else
            unsetenv(name);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace zuno::testing
