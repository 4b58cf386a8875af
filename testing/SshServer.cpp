/*
 * Runs a real sshd on the loopback addresses with a throwaway account, for tests that log in over
 * SSH. start() makes the folders, the account, the host key and then the configuration and
 * process, each step relying on the ones before it. Everything lives below one temporary folder,
 * through which the server, the fake sudo and the test exchange files. Failures travel up as false
 * with a reason in errorText. The destructor stops the server before it deletes the account, and
 * the fixture at the end wraps this in GoogleTest assertions.
 */
#include "testing/SshServer.h"

#include "platform/PathMap.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <cstdlib>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::testing {

using platform::ChildProcess;

namespace {

// Used both to launch the server and by the fixture to decide whether the tests can run at all.
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
// One name per test process, so that two test runs on one machine never make, use or delete
// each other's account.
const QString kUser = QStringLiteral("zunossh%1").arg(QCoreApplication::applicationPid());
constexpr auto kToolTimeout = std::chrono::seconds(30);
constexpr auto kReadyTimeout = std::chrono::seconds(5);
constexpr int kStopGraceMs = 5000;
constexpr int kPortAttempts = 5;

// Runs program to its end with input on its standard input; its exit status (-1 when it did
// not start or did not end in time) and both output streams in *output.
int runTool(const QString &program, const QStringList &args, const QByteArray &input = {},
            QString *output = nullptr)
{
    // Three steps in order: feed the input, collect output until both streams close, then take the
    // exit status.
    ChildProcess child;
    QString reason;
    if (!child.start(program, args, QString(), &reason)) {
        if (output)
            *output = reason;
        return -1;
    }
    child.writeToStdin(input);
    // A tool that reads its input to the end, as chpasswd does, would otherwise wait for more
    // until the time-out.
    child.closeStdinWhenWritten();
    QByteArray text;
    // Both streams go into one text, in the order in which pump() delivers them. Waiting for both
    // to close means that no late output is lost.
    const bool ended = waitUntil(
        [&] {
            child.pump(100, [&](ChildProcess::Channel, const QByteArray &data) { text += data; });
            return !child.isOutputOpen(ChildProcess::Channel::Stdout) &&
                   !child.isOutputOpen(ChildProcess::Channel::Stderr);
        },
        kToolTimeout);
    // After a time-out the tool is still running, so it is asked to end before the wait below.
    if (!ended)
        child.terminate();
    const int status = child.waitForExit();
    if (output)
        *output = QString::fromLocal8Bit(text).trimmed();
    // The status of a tool that was cut short says nothing about its work, so the time-out wins
    // over it.
    return ended ? status : -1;
}

// Returns false in every case, so that a caller can set the reason and leave in one statement;
// errorText may be null.
bool fail(QString *errorText, const QString &reason)
{
    if (errorText)
        *errorText = reason;
    return false;
}

// Only exit status 0 counts as success. The error text names the program, its arguments, the
// status and the output but not the input, which can hold a password.
bool runOrFail(const QString &program, const QStringList &args, QString *errorText,
               const QByteArray &input = {})
{
    QString output;
    const int status = runTool(program, args, input, &output);
    if (status == 0)
        return true;
    return fail(errorText, QStringLiteral("%1 %2 failed (%3): %4")
                               .arg(program, args.join(QLatin1Char(' ')))
                               .arg(status)
                               .arg(output));
}

QString keyTypeName(SshServer::KeyType type)
{
    switch (type) {
    case SshServer::KeyType::Ecdsa:
        return QStringLiteral("ecdsa");
    case SshServer::KeyType::Rsa:
        return QStringLiteral("rsa");
    // Leaves the switch for the return at the end, which also serves a value outside the
    // enumeration. Without a default label a compiler can warn when a new key type is not handled.
    case SshServer::KeyType::Ed25519:
        break;
    }
    return QStringLiteral("ed25519");
}

QString randomPassword()
{
    // Letters and digits only: a colon or a line break would upset the "name:password" line that
    // chpasswd reads.
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString password;
    for (int i = 0; i < 20; ++i)
        password += letters.at(QRandomGenerator::system()->bounded(int(letters.size())));
    return password;
}

bool writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    // Replaces whatever the file held. Empty content succeeds as well, since 0 bytes written
    // equals its size, which is how makeUser() creates the empty logs.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size() &&
           file.setPermissions(permissions);
}

// Mode 0644: the account can read what root writes here but cannot change it.
constexpr QFile::Permissions kReadable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
// Mode 0755, for programs and for folders that the account has to pass through.
constexpr QFile::Permissions kExecutable = kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// A port nobody listens on now; sshd may still lose it to another process (start() retries).
int freePort()
{
    // Port 0 lets the system choose. The probe stops listening when it goes out of scope on
    // return, which frees the port for sshd; 0 is returned when no port could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// True when a connection to port reads sshd's greeting.
bool greets(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(scaledMsecs(std::chrono::milliseconds(500))))
        return false;
    // The greeting may arrive in pieces, so this waits for a whole line; a closed connection or a
    // silent second ends the wait with false.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(scaledMsecs(std::chrono::seconds(1))))
            return false;
    }
    return socket.readLine().startsWith("SSH-2.0-");
}

} // namespace

SshServer::SshServer() = default;

SshServer::~SshServer()
{
    // The server goes first, so that it accepts no new login for an account that is being deleted.
    stop();
    // Unset when start() failed before useradd succeeded; then there is no account to delete.
    if (m_userMade)
        removeUser();
}

QString SshServer::userName() const
{
    return kUser;
}

QString SshServer::userHome() const
{
    return folder() + QStringLiteral("/home");
}

QString SshServer::binFolder() const
{
    return folder() + QStringLiteral("/bin");
}

QString SshServer::log() const
{
    QFile file(folder() + QStringLiteral("/sshd.log"));
    // A log that does not exist yet reads as empty, so callers can search it or print it without a
    // check.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool SshServer::makeKey(const QString &path, KeyType type, QString *errorText)
{
    // ssh-keygen asks before it overwrites an existing key, and nobody is there to answer.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".pub"));
    return runOrFail(QStringLiteral("/usr/bin/ssh-keygen"),
                     {QStringLiteral("-q"), QStringLiteral("-t"), keyTypeName(type), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), path},
                     errorText);
}

bool SshServer::authorizeKey(const QString &publicKeyPath, QString *errorText)
{
    // Needs the authorized_keys folder that prepare() makes, so call it after start(). The file is
    // rewritten whole: a second key replaces the first.
    QFile key(publicKeyPath);
    if (!key.open(QIODevice::ReadOnly))
        return fail(errorText, QStringLiteral("cannot read %1").arg(publicKeyPath));
    // sshd reads the file as the user.
    if (!writeFile(folder() + QStringLiteral("/authorized_keys/") + kUser, key.readAll(), kReadable))
        return fail(errorText, QStringLiteral("cannot write authorized_keys"));
    return true;
}

bool SshServer::start(const Options &options, QString *errorText)
{
    // Kept because writeConfig() reads them again on each launch, including a restart with a new
    // host key.
    m_options = options;
    if (::geteuid() != 0)
        return fail(errorText, QStringLiteral("sshd needs root"));
    if (!m_dir.isValid())
        return fail(errorText, QStringLiteral("no temporary folder"));
    // The order matters: the account's files go into folders that prepare() makes, and the
    // configuration names the host key. The chain stops at the first failure, whose reason stays
    // in errorText.
    return prepare(errorText) && makeUser(errorText) && makeHostKey(options.hostKey, errorText) &&
           launch(errorText);
}

bool SshServer::prepare(QString *errorText)
{
    // The test user reaches bin/ and the fake sudo's files through this folder.
    QFile::setPermissions(folder(), kExecutable | QFile::ExeUser | QFile::ReadUser | QFile::WriteUser);
    QDir dir(folder());
    if (!dir.mkpath(QStringLiteral("bin")) || !dir.mkpath(QStringLiteral("home")) ||
        !dir.mkpath(QStringLiteral("authorized_keys")))
        return fail(errorText, QStringLiteral("cannot make the server's folders"));
    // QFile::copy() does not overwrite, so a copy from an earlier start() has to go first.
    QFile::remove(binFolder() + QStringLiteral("/sudo"));
    if (!QFile::copy(QStringLiteral(ZUNO_FAKE_SUDO), binFolder() + QStringLiteral("/sudo")) ||
        !QFile::setPermissions(binFolder() + QStringLiteral("/sudo"), kExecutable))
        return fail(errorText, QStringLiteral("cannot install the fake sudo"));
    // sshd refuses to run without its privilege-separation folder.
    if (!QFileInfo::exists(QStringLiteral("/run/sshd")) && !QDir().mkpath(QStringLiteral("/run/sshd")))
        return fail(errorText, QStringLiteral("cannot make /run/sshd"));
    QFile::setPermissions(QStringLiteral("/run/sshd"), kExecutable);
    return true;
}

bool SshServer::makeUser(QString *errorText)
{
    // A user left behind by a run that crashed goes first.
    removeUser();
    if (!runOrFail(QStringLiteral("/usr/sbin/useradd"),
                   {QStringLiteral("-M"), QStringLiteral("-d"), userHome(), QStringLiteral("-s"),
                    QStringLiteral("/bin/sh"), kUser},
                   errorText))
        return false;
    // Set as soon as the account exists, so that the destructor deletes it even when a later step
    // here fails.
    m_userMade = true;
    m_password = randomPassword();
    // The password goes on standard input, never on a command line.
    const QByteArray entry = (kUser + QLatin1Char(':') + m_password + QLatin1Char('\n')).toUtf8();
    if (!runOrFail(QStringLiteral("/usr/sbin/chpasswd"), {}, errorText, entry))
        return false;
    // The fake sudo, run as the user, appends to its logs.
    const QStringList logs = {folder() + QStringLiteral("/sudo-stdin.log"),
                              folder() + QStringLiteral("/sudo-prompts.log")};
    // Created empty as root and handed to the account by the chown below; mode 0644 lets only the
    // owner append.
    for (const QString &log : logs) {
        if (!writeFile(log, {}, kReadable))
            return fail(errorText, QStringLiteral("cannot write ") + log);
    }
    if (!writeFile(folder() + QStringLiteral("/sudo-password"), m_password.toUtf8() + '\n', kReadable))
        return fail(errorText, QStringLiteral("cannot write sudo-password"));
    // The fake sudo runs in the user's login session, without our environment.
    if (!writeFile(folder() + QStringLiteral("/time-scale"), QByteArray::number(timeScale()) + '\n',
                   kReadable))
        return fail(errorText, QStringLiteral("cannot write time-scale"));
    // Mode 0700, as for a private home; root sets it before the folder changes hands.
    QFile::setPermissions(userHome(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return runOrFail(QStringLiteral("/bin/chown"),
                     QStringList{kUser + QLatin1Char(':') + kUser, userHome()} + logs, errorText);
}

void SshServer::dropConnections()
{
    const passwd *user = ::getpwnam(kUser.toLocal8Bit().constData());
    if (!user)
        return;
    // The tabs on both sides keep the match exact: user 100 must not match the line of user 1001.
    // The first number after "Uid:" is the real user id.
    const QString uidLine = QStringLiteral("Uid:\t%1\t").arg(user->pw_uid);
    const QDir processes(QStringLiteral("/proc"));
    for (const QString &entry : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        // /proc also holds folders that are no processes, such as /proc/sys.
        if (!isPid)
            continue;
        // Held first and looked at after: the process looked at is the one signalled, or none
        // when it has ended meanwhile.
        const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        // The process ended after the folder was listed, so there is nothing left to signal.
        if (pidfd < 0)
            continue;
        QFile status(processes.filePath(entry + QStringLiteral("/status")));
        if (status.open(QIODevice::ReadOnly) && QString::fromLatin1(status.readAll()).contains(uidLine))
            ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    }
}

void SshServer::removeUser()
{
    // -f: sessions that are still closing do not keep the user.
    runTool(QStringLiteral("/usr/sbin/userdel"), {QStringLiteral("-f"), kUser});
    m_userMade = false;
}

bool SshServer::makeHostKey(KeyType type, QString *errorText)
{
    // A new file each time, so that a restart never serves the old key.
    if (!m_hostKey.isEmpty()) {
        // Empties the previous pair from the folder; on the first call there is none.
        QFile::remove(m_hostKey);
        QFile::remove(m_hostKey + QStringLiteral(".pub"));
    }
    // The counter gives host_key_1, host_key_2 and so on; writeConfig() puts the current name into
    // the configuration.
    m_hostKey = folder() + QStringLiteral("/host_key_%1").arg(++m_hostKeyCount);
    // Keeps the stored options in step with the key in use after a restart with another type.
    m_options.hostKey = type;
    return makeKey(m_hostKey, type, errorText);
}

bool SshServer::writeConfig(QString *errorText)
{
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    // PATH starts with bin/, so a plain "sudo" in a session finds the fake one. sshd itself
    // expands %u to the name of the user logging in, which matches the file authorizeKey() writes.
    // QString::arg() leaves %u alone because it replaces only numbered markers.
    QStringList lines = {
        QStringLiteral("ListenAddress 127.0.0.1"),
        // Also IPv6 loopback, for clients given an IPv6 address; sshd goes on without it
        // where the host has none.
        QStringLiteral("ListenAddress ::1"),
        QStringLiteral("Port %1").arg(m_port),
        QStringLiteral("HostKey ") + m_hostKey,
        QStringLiteral("PidFile none"),
        // The folder lies below /tmp, which sshd's strict modes refuse.
        QStringLiteral("StrictModes no"),
        QStringLiteral("UsePAM ") + yesNo(m_options.keyboardInteractive),
        QStringLiteral("PasswordAuthentication ") + yesNo(m_options.password),
        QStringLiteral("KbdInteractiveAuthentication ") + yesNo(m_options.keyboardInteractive),
        QStringLiteral("PubkeyAuthentication ") + yesNo(m_options.publicKey),
        QStringLiteral("AuthorizedKeysFile %1/authorized_keys/%u").arg(folder()),
        QStringLiteral("SetEnv PATH=%1:/usr/bin:/bin").arg(binFolder()),
        QStringLiteral("PermitRootLogin no"),
        QStringLiteral("LogLevel VERBOSE"),
    };
    // Without this line the server has no sftp subsystem and refuses clients that ask for it.
    // internal-sftp runs inside sshd, so no separate helper program is needed.
    if (m_options.sftp)
        lines << QStringLiteral("Subsystem sftp internal-sftp -u 0000");
    const QString config = folder() + QStringLiteral("/sshd_config");
    if (!writeFile(config, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), kReadable))
        return fail(errorText, QStringLiteral("cannot write sshd_config"));
    // sshd -t only checks the configuration and the keys, so a mistake is reported here with
    // sshd's own message instead of as a server that does not come up.
    return runOrFail(kSshd, {QStringLiteral("-t"), QStringLiteral("-f"), config}, errorText);
}

bool SshServer::launch(QString *errorText)
{
    // Read once before the loop: the first launch has no port and may try several, while a restart
    // must come back on the port its clients know. Testing m_port inside the loop would pin the
    // first attempt's port.
    const bool keepPort = m_port != 0;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        if (!keepPort)
            m_port = freePort();
        // Written anew in each attempt, because the port is part of it.
        if (!writeConfig(errorText))
            return false;
        m_sshd = std::make_unique<ChildProcess>();
        // -D keeps sshd in the foreground, so the child held here is the server itself; a server
        // that detached would look as if it had exited. Its messages go to the file named after
        // -E, so its standard streams are not needed.
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::DevNull;
        options.processGroup = true;
        // The absolute path: sshd runs itself again for every connection.
        const QStringList args = {QStringLiteral("-D"), QStringLiteral("-E"),
                                  folder() + QStringLiteral("/sshd.log"), QStringLiteral("-f"),
                                  folder() + QStringLiteral("/sshd_config")};
        QString reason;
        if (!m_sshd->start(kSshd, args, options, &reason))
            return fail(errorText, QStringLiteral("sshd did not start: ") + reason);
        if (waitUntilReady(errorText))
            return true;
        // Also clears m_sshd after a failed attempt, so the next one starts from nothing.
        stop();
        // Another process took the port meanwhile: try another one.
        if (keepPort || !log().contains(QStringLiteral("Address already in use")))
            return false;
    }
    // All attempts lost their port; errorText still holds the reason of the last one.
    return false;
}

bool SshServer::waitUntilReady(QString *errorText)
{
    // An early exit ends the wait too, so that a bad start is reported at once and not after the
    // whole time-out.
    const bool ready = waitUntil([&] { return m_sshd->hasExited() || greets(m_port); }, kReadyTimeout);
    // The wait succeeds for either reason, so this tells a greeting from an exit.
    if (ready && !m_sshd->hasExited())
        return true;
    return fail(errorText, QStringLiteral("sshd did not come up on port %1:\n%2").arg(m_port).arg(log()));
}

bool SshServer::restartWithNewHostKey(KeyType type, QString *errorText)
{
    // The account, its password and the authorized keys stay, and launch() keeps the port: a
    // client sees the same host with a different key. Needs an earlier start() for the folders and
    // the account.
    stop();
    return makeHostKey(type, errorText) && launch(errorText);
}

void SshServer::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (!m_sshd)
        return;
    m_sshd->terminate();
    // Gives the server 5000 ms to end by itself before it is killed.
    if (!ChildProcess::waitForProcessEnd(m_sshd->pid(), kStopGraceMs))
        m_sshd->kill();
    m_sshd->waitForExit();
    m_sshd.reset();
}

// The fixture ----------------------------------------------------------------------------

void SshServerTest::SetUp()
{
    ZUNO_SKIP_UNLESS_ROOT("sshd and useradd need it");
    if (!QFileInfo::exists(kSshd))
        GTEST_SKIP() << "/usr/sbin/sshd is missing (Debian package openssh-server)";
    // Public-key logins would ask an agent first.
    m_hadAgentSocket = qEnvironmentVariableIsSet("SSH_AUTH_SOCK");
    // The flag above is kept beside the value because a variable set to nothing and an unset one
    // both read as empty.
    m_agentSocket = qgetenv("SSH_AUTH_SOCK");
    qunsetenv("SSH_AUTH_SOCK");
}

void SshServerTest::TearDown()
{
    // When it was unset before the test, it is still unset and needs no repair.
    if (m_hadAgentSocket)
        qputenv("SSH_AUTH_SOCK", m_agentSocket);
}

void SshServerTest::startServer(const SshServer::Options &options)
{
    QString reason;
    // A fatal assertion leaves only this helper, not the test that called it; a caller that cannot
    // go on without the server has to check for the failure.
    ASSERT_TRUE(server.start(options, &reason)) << reason.toStdString();
}

void SshServerTest::authorizeClientKey(SshServer &host)
{
    // One of the names under which OpenSSH clients look for a key by default, so no test has to
    // name it.
    const QString key = platform::mapPath(QStringLiteral("~/.ssh/id_ed25519"));
    QDir().mkpath(QFileInfo(key).absolutePath());
    QString reason;
    // Replaces a key already at that path and writes the public half beside it, which the next
    // line authorizes. The host must have been started, since its key folder is made then.
    ASSERT_TRUE(SshServer::makeKey(key, SshServer::KeyType::Ed25519, &reason)) << reason.toStdString();
    ASSERT_TRUE(host.authorizeKey(key + QStringLiteral(".pub"), &reason)) << reason.toStdString();
}

void SshServerTest::writeServerFile(const QString &name, const QByteArray &content)
{
    // Readable by everyone, so that programs in the account's sessions can read it although root
    // owns it.
    ASSERT_TRUE(writeFile(server.folder() + QLatin1Char('/') + name, content, kReadable))
        << name.toStdString();
}

QByteArray SshServerTest::readServerFile(const QString &name) const
{
    QFile file(server.folder() + QLatin1Char('/') + name);
    // A missing file and an empty one both give an empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace zuno::testing
