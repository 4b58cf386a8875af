// ZUNOSsh against a real sshd on loopback: host keys, logins, commands and SFTP.

#include "core/ZUNOSsh.h"
#include "core/tests/SshTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "testing/FailingFileSystem.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zuno;
using namespace zuno::core;
using namespace zuno::core::sshtest;
using zuno::testing::SshServer;

namespace {

QByteArray knownHosts()
{
    QFile file(platform::mapPath(QStringLiteral("~/.ssh/known_hosts")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int modeOf(const QString &path)
{
    return platform::attributesOfItem(path).value(platform::NSFilePosixPermissions).toInt();
}

} // namespace

// Host keys -------------------------------------------------------------------------------

TEST_F(SshSessionTest, AFirstContactIsRecordedInTheKnownHostsAndTrustedAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    EXPECT_TRUE(ssh.loggedIn());
    EXPECT_TRUE(knownHosts().startsWith(QStringLiteral("[127.0.0.1]:%1 ").arg(server.port()).toUtf8()))
        << knownHosts().toStdString();
    ssh.logout();
    EXPECT_FALSE(ssh.loggedIn());
    ASSERT_NO_FATAL_FAILURE(login(ssh));
}

TEST_F(SshSessionTest, AHostKeyIsRecordedUnderTheNameGivenAndTheAddressAndTheNamesPinHolds)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const struct {
        const char *host;
        const char *address;
    } hosts[] = {{"localhost", "127.0.0.1"}, {"::1", "::1"}};
    for (const auto &h : hosts) {
        ZUNOSsh first;
        aimAtTestServer(first, server.port());
        ZUNOError error;
        ASSERT_TRUE(
            first.loginWithHost(QString::fromLatin1(h.host), server.userName(), server.password(), &error))
            << h.host << ": " << error.localizedDescription().toStdString();
        for (const char *under : {h.host, h.address})
            EXPECT_TRUE(knownHosts().contains(
                QStringLiteral("[%1]:%2 ").arg(QLatin1String(under)).arg(server.port()).toUtf8()))
                << under << " in\n"
                << knownHosts().toStdString();
    }

    // Only the name's pin is left, and the server has another key since.
    QString reason;
    ASSERT_TRUE(server.restartWithNewHostKey(SshServer::KeyType::Ed25519, &reason)) << reason.toStdString();
    const QByteArray nameLine = QStringLiteral("[localhost]:%1 ").arg(server.port()).toUtf8();
    QByteArray pinned;
    for (const QByteArray &line : knownHosts().split('\n'))
        if (line.startsWith(nameLine))
            pinned += line + '\n';
    QFile file(platform::mapPath(QStringLiteral("~/.ssh/known_hosts")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pinned);
    file.close();

    ZUNOSsh refused;
    aimAtTestServer(refused, server.port());
    ZUNOError error;
    EXPECT_FALSE(
        refused.loginWithHost(QStringLiteral("localhost"), server.userName(), server.password(), &error))
        << "the address is new, the name's key has changed";
    EXPECT_TRUE(
        startsWith(sshErrorMessage(error, 1001), "Host key for server changed; possible security problem: "))
        << sshErrorMessage(error, 1001);
    EXPECT_EQ(knownHosts(), pinned) << "nothing recorded for a refused key";
}

TEST_F(SshSessionTest, ANewKeyIsRefusedUnlessOverwritingIsAllowed)
{
    const struct {
        const char *name;
        SshServer::KeyType type;
        const char *message;
    } cases[] = {
        {"a changed key", SshServer::KeyType::Ed25519,
         "Host key for server changed; possible security problem: "},
        {"a key of another type", SshServer::KeyType::Ecdsa,
         "The host key for this server was not found but another type of key exists; possible security "
         "problem: "},
    };
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (const auto &c : cases) {
        ZUNOSsh first;
        ASSERT_NO_FATAL_FAILURE(login(first));
        first.logout();
        QString reason;
        ASSERT_TRUE(server.restartWithNewHostKey(c.type, &reason)) << reason.toStdString();

        ZUNOSsh refused;
        aimAtTestServer(refused, server.port());
        ZUNOError error;
        EXPECT_FALSE(
            refused.loginWithHost(QStringLiteral("127.0.0.1"), server.userName(), server.password(), &error))
            << c.name;
        EXPECT_TRUE(startsWith(sshErrorMessage(error, 1001), c.message))
            << c.name << ": " << sshErrorMessage(error, 1001);
        EXPECT_FALSE(refused.loggedIn());

        ZUNOSsh overwriting;
        overwriting.setOverwriteChangedHostKey(true);
        ASSERT_NO_FATAL_FAILURE(login(overwriting)) << c.name;
        // Recorded: the next session trusts it without the flag.
        ZUNOSsh after;
        ASSERT_NO_FATAL_FAILURE(login(after)) << c.name;
    }
}

// Logins ----------------------------------------------------------------------------------

TEST_F(SshSessionTest, EachLoginMethodIsTakenAsTheServerOffersIt)
{
    const struct {
        const char *name;
        SshServer::Options options;
        const char *password; // "right": the user's
        const char *logLine;  // the server's record of the login (%1: the user)
        const char *failure;  // nullptr: the login succeeds (%1: the user)
    } cases[] = {
        {"password", {.password = true}, "right", "Accepted password for %1", nullptr},
        {"keyboard-interactive when password login is off",
         {.password = false, .keyboardInteractive = true},
         "right",
         "Accepted keyboard-interactive/pam for %1",
         nullptr},
        {"an empty password goes to the public key",
         {.password = true, .publicKey = true},
         "",
         "Accepted publickey for %1",
         nullptr},
        // The key would work: a failed password login tries no other method.
        {"a wrong password",
         {.password = true, .publicKey = true},
         "wrong",
         "Failed password for %1",
         "SSH failed to authenticate user '%1' via password: ("},
    };
    for (const auto &c : cases) {
        SshServer host;
        QString reason;
        ASSERT_TRUE(host.start(c.options, &reason)) << c.name << ": " << reason.toStdString();
        if (c.options.publicKey) {
            ASSERT_NO_FATAL_FAILURE(authorizeClientKey(host)) << c.name;
        }
        ZUNOSsh ssh;
        aimAtTestServer(ssh, host.port());
        const QString password =
            qstrcmp(c.password, "right") == 0 ? host.password() : QString::fromLatin1(c.password);
        ZUNOError error;
        const bool loggedIn =
            ssh.loginWithHost(QStringLiteral("127.0.0.1"), host.userName(), password, &error);
        EXPECT_EQ(ssh.loggedIn(), loggedIn) << c.name;
        EXPECT_EQ(loggedIn, !c.failure) << c.name << ": " << error.localizedDescription().toStdString();
        if (c.failure) {
            const std::string failure = QString::fromLatin1(c.failure).arg(host.userName()).toStdString();
            EXPECT_TRUE(startsWith(sshErrorMessage(error, 1001), failure.c_str()))
                << c.name << ": " << sshErrorMessage(error, 1001);
        }
        // sshd may answer the client before it writes its record.
        const QString logLine = QString::fromLatin1(c.logLine).arg(host.userName());
        EXPECT_TRUE(
            zuno::testing::waitUntil([&] { return host.log().contains(logLine); }, std::chrono::seconds(10)))
            << c.name << ":\n"
            << host.log().toStdString();
        EXPECT_EQ(host.log().contains(QLatin1String("Accepted")), !c.failure) << c.name << ":\n"
                                                                              << host.log().toStdString();
    }
}

// Commands --------------------------------------------------------------------------------

TEST_F(SshSessionTest, ACommandsStreamsArriveInTheOrderReadAndCharactersSplitBetweenReadsArriveWhole)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    Recorder recorder;
    recorder.answerEachChunk();
    ssh.setDelegate(&recorder);
    ZUNOError error;
    const QString output = ssh.runRemoteCommand(
        QStringLiteral(
            "printf 'out \\303'; read a; printf '\\251\\n'; read b; printf 'err\\000!' >&2; read c; "
            "printf '\\377 end'"),
        &error);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_EQ(output, QStringLiteral("out \u00e9\nerr!\u00ff end"));
    EXPECT_EQ(recorder.chunks, (QStringList{QStringLiteral("out:out "), QStringLiteral("out:\u00e9\n"),
                                            QStringLiteral("err:err!"), QStringLiteral("out:\u00ff end")}));
    EXPECT_EQ(ssh.commandChannel(), nullptr);
}

TEST_F(SshSessionTest, ASecondCommandWhileOneRunsIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    Recorder recorder;
    QString nested = QStringLiteral("not run");
    ZUNOError nestedError;
    recorder.onText = [&](ZUNOSsh &session, const QString &) {
        nested = session.runRemoteCommand(QStringLiteral("echo nested"), &nestedError);
    };
    ssh.setDelegate(&recorder);
    EXPECT_EQ(ssh.runRemoteCommand(QStringLiteral("echo outer")), "outer\n");
    EXPECT_TRUE(nested.isNull());
    EXPECT_TRUE(
        startsWith(sshErrorMessage(nestedError, 1002),
                   "SSH attempted to execute a remote command when a command is already running on remote "
                   "host (threaded remote commands not yet supported): '127.0.0.1' ("))
        << sshErrorMessage(nestedError, 1002);
    // The session is free again afterwards.
    EXPECT_EQ(ssh.runRemoteCommand(QStringLiteral("echo again")), "again\n");
}

TEST_F(SshSessionTest, AShellEndsWhenItsOutputShowsTheExitToken)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    ssh.setShellExitToken(QStringLiteral("ALL-DONE"));
    // Quotes keep the token out of the command line that a terminal echoes.
    const QString command = QStringLiteral("echo hello; echo ALL-'DONE'");
    const struct {
        const char *name;
        bool pseudoTerminal;
    } cases[] = {{"shell", false}, {"terminal", true}};
    for (const auto &c : cases) {
        ZUNOError error;
        const QString output = ssh.runRemoteCommand(command, true, c.pseudoTerminal, &error);
        EXPECT_TRUE(error.isNull()) << c.name << ": " << error.localizedDescription().toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("hello"))) << c.name << ": " << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("ALL-DONE"))) << c.name << ": " << output.toStdString();
        EXPECT_FALSE(ssh.isInCommandShell()) << c.name;
        EXPECT_FALSE(ssh.isInCommandTerminal()) << c.name;
    }
}

TEST_F(SshSessionTest, ATokenWrittenInTwoPiecesIsReportedOnce)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    Recorder recorder;
    recorder.answerEachChunk();
    ssh.setDelegate(&recorder);
    ssh.setTokens({QStringLiteral("Ready?"), QStringLiteral("never")});
    ssh.runRemoteCommand(
        QStringLiteral("printf 'Rea' >&2; read a; printf 'dy?' >&2; read b; printf ' and on' >&2"));
    EXPECT_EQ(recorder.chunks, (QStringList{QStringLiteral("err:Rea"), QStringLiteral("err:dy?"),
                                            QStringLiteral("err: and on")}));
    EXPECT_EQ(recorder.tokens, QStringList{QStringLiteral("Ready?@err")});
}

// SFTP ------------------------------------------------------------------------------------

TEST_F(SshSessionTest, RemoteFilesExistOrNotOrCannotBeSeen)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    // A folder of root's that the test user cannot enter, made here rather than taken from the
    // machine (whose root home a run may have left open).
    const QString closed = server.folder() + QStringLiteral("/closed");
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile unseen(closed + QStringLiteral("/anything"));
    ASSERT_TRUE(unseen.open(QIODevice::WriteOnly));
    unseen.close();
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const struct {
        QString path;
        bool exists;
        QString failure;
    } cases[] = {
        {server.userHome(), true, QString()},
        {server.userHome() + QStringLiteral("/missing"), false, QString()},
        {closed + QStringLiteral("/anything"), false,
         QStringLiteral("SFTP failed to access remote file '%1/anything' (").arg(closed)},
    };
    for (const auto &c : cases) {
        ZUNOError error;
        EXPECT_EQ(ssh.remoteFileExists(c.path, &error), c.exists) << c.path.toStdString();
        if (!c.failure.isNull())
            EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), c.failure.toStdString().c_str()))
                << sshErrorMessage(error, 1004);
        else
            EXPECT_TRUE(error.isNull())
                << c.path.toStdString() << ": " << error.localizedDescription().toStdString();
    }
}

TEST_F(SshSessionTest, FoldersAndUploadsAreMadeWithTheirModesAndDeleted)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const QString folder = server.userHome() + QStringLiteral("/made");
    const QString remoteFile = folder + QStringLiteral("/upload.bin");
    ZUNOError error;
    ASSERT_TRUE(ssh.createRemoteDirectory(folder, &error)) << error.localizedDescription().toStdString();
    EXPECT_TRUE(ssh.createRemoteDirectory(folder, &error)) << "an existing folder is no failure";
    EXPECT_EQ(modeOf(folder), 0755);

    QByteArray content(3000, '\0');
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    const QString local = root.writeFile(QStringLiteral("upload.bin"), content);
    ASSERT_TRUE(ssh.copyLocalFile(local, remoteFile, &error)) << error.localizedDescription().toStdString();
    QFile uploaded(remoteFile);
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(uploaded.readAll(), content);
    EXPECT_EQ(modeOf(remoteFile), 0774);

    EXPECT_FALSE(ssh.deleteRemoteDirectory(folder, &error)) << "not empty";
    EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), "SFTP failed to delete remote directory '"));
    EXPECT_TRUE(ssh.deleteRemoteFile(remoteFile, &error));
    EXPECT_TRUE(ssh.deleteRemoteDirectory(folder, &error));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(ssh.deleteRemoteFile(remoteFile, &error));
    EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), "SFTP failed to delete remote file '"));
}

TEST_F(SshSessionTest, UploadsFailWithoutTheLocalFileOrARemoteFolderToWriteIn)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const QString present = root.writeFile(QStringLiteral("present.txt"), "text\n");
    const QString missing = root.path() + QStringLiteral("/missing.txt");
    const struct {
        QString local;
        QString remote;
        std::string message;
    } cases[] = {
        {missing, server.userHome() + QStringLiteral("/x"),
         "SFTP Copy failed to open local file for reading: " + missing.toStdString()},
        {present, QStringLiteral("/root/x"), "SFTP Copy failed to open remote file for writing: /root/x ("},
        {present, QStringLiteral("/made-by-no-one/x"),
         "SFTP Copy failed to open remote file for writing: /made-by-no-one/x ("},
    };
    for (const auto &c : cases) {
        ZUNOError error;
        EXPECT_FALSE(ssh.copyLocalFile(c.local, c.remote, &error)) << c.message;
        EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), c.message.c_str()))
            << sshErrorMessage(error, 1004);
    }
}

// A server whose file system takes every write and says only at the close that it kept none of
// them (NFS with the disk full, a fixture of the test's own): the upload fails naming the file,
// and no file cut short is left on the server.
TEST_F(SshSessionTest, AnUploadTheServersDiskDidNotKeepFailsAndLeavesNoFile)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    const zuno::testing::FailingFileSystem disk(server.userHome() + QStringLiteral("/disk"),
                                                {.closeError = ENOSPC, .openToEveryone = true});
    if (!disk.failure().isEmpty())
        GTEST_SKIP() << disk.failure().toStdString();
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const QString local = root.writeFile(QStringLiteral("upload.bin"), QByteArray(64 * 1024, 'u'));
    const QString remote = disk.path() + QStringLiteral("/upload.bin");
    ZUNOError error;
    EXPECT_FALSE(ssh.copyLocalFile(local, remote, &error));
    const std::string failure = "SFTP failed while writing to remote file: " + remote.toStdString() + " (";
    EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), failure.c_str())) << sshErrorMessage(error, 1004);
    EXPECT_EQ(QDir(disk.files()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// An upload over an earlier copy whose connection drops halfway (the server's end killed once half
// the file has reached it; the local file, a pipe, holds the rest back until then): the earlier
// copy stays whole, and the error names the part that the dropped connection left on the server.
// A whole upload over it replaces it, in one step.
TEST_F(SshSessionTest, AnUploadCutHalfwayByTheServersEndLeavesTheEarlierCopyAndNamesItsPart)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const QString folder = server.userHome() + QStringLiteral("/uploads");
    const QString remote = folder + QStringLiteral("/upload.bin");
    ZUNOError error;
    ASSERT_TRUE(ssh.createRemoteDirectory(folder, &error)) << error.localizedDescription().toStdString();
    const QByteArray earlier(10 * 1024, 'e');
    ASSERT_TRUE(ssh.copyLocalFile(root.writeFile(QStringLiteral("earlier.bin"), earlier), remote, &error))
        << error.localizedDescription().toStdString();
    const QByteArray upload(64 * 1024, 'u');
    ASSERT_TRUE(ssh.copyLocalFile(root.writeFile(QStringLiteral("whole.bin"), upload), remote, &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(zuno::testing::readFile(remote), upload) << "a whole upload replaces the earlier copy";
    ASSERT_TRUE(ssh.copyLocalFile(root.writeFile(QStringLiteral("earlier.bin"), earlier), remote, &error));

    const qsizetype half = upload.size() / 2;
    const auto partsIn = [&] {
        return QDir(folder).entryList({QStringLiteral(".upload.bin.*.part")}, QDir::Files | QDir::Hidden);
    };
    const QString local = root.makePath(QStringLiteral("upload.pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(local).constData(), 0600), 0);
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        // Not blocking, so that a copy that never opens the pipe leaves the feeder free.
        int pipe = -1;
        zuno::testing::waitUntil([&] {
            pipe = ::open(QFile::encodeName(local).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return pipe >= 0;
        });
        if (pipe < 0)
            return;
        ::fcntl(pipe, F_SETFL, 0);
        const bool halfWritten = ::write(pipe, upload.constData(), size_t(half)) == half;
        const bool halfSent = halfWritten && zuno::testing::waitUntil([&] {
                                  const QStringList parts = partsIn();
                                  return parts.size() == 1 &&
                                         QFileInfo(folder + QLatin1Char('/') + parts.first()).size() == half;
                              });
        if (halfSent)
            server.dropConnections();
        fed = halfSent &&
              ::write(pipe, upload.constData() + half, size_t(upload.size() - half)) == upload.size() - half;
        ::close(pipe);
    });
    error = ZUNOError();
    const bool copied = ssh.copyLocalFile(local, remote, &error);
    feeder.join();
    ASSERT_TRUE(fed) << "half the upload reached the server before its end went";
    EXPECT_FALSE(copied);
    EXPECT_EQ(zuno::testing::readFile(remote), earlier) << "the earlier copy stays whole";
    const QStringList parts = partsIn();
    ASSERT_EQ(parts.size(), 1) << parts.join(QLatin1Char(' ')).toStdString();
    const QString part = folder + QLatin1Char('/') + parts.first();
    EXPECT_EQ(QFileInfo(part).size(), half);
    const std::string message = sshErrorMessage(error, 1004);
    const std::string failure = "SFTP failed while writing to remote file: " + remote.toStdString() + " (";
    EXPECT_TRUE(startsWith(message, failure.c_str())) << message;
    EXPECT_TRUE(QString::fromStdString(message).endsWith(
        QStringLiteral("; what was sent stays on the server as ") + part))
        << message;
}

// A local file that cannot be read to its end (the test's own memory, whose first page is never
// mapped, answers its first read with EIO): the upload fails naming the file, and what the server
// took of it goes.
TEST_F(SshSessionTest, AnUploadOfALocalFileThatCannotBeReadFailsAndLeavesNoFile)
{
    ASSERT_NO_FATAL_FAILURE(startServer());
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    const QString local = QStringLiteral("/proc/self/mem");
    const QString remote = server.userHome() + QStringLiteral("/unreadable.bin");
    ZUNOError error;
    EXPECT_FALSE(ssh.copyLocalFile(local, remote, &error));
    const std::string failure = "SFTP Copy failed to read local file: " + local.toStdString() + " (";
    EXPECT_TRUE(startsWith(sshErrorMessage(error, 1004), failure.c_str())) << sshErrorMessage(error, 1004);
    EXPECT_FALSE(QFileInfo::exists(remote));
}

TEST_F(SshSessionTest, AServerWithoutSftpFailsEverySftpCallAnew)
{
    ASSERT_NO_FATAL_FAILURE(startServer({.sftp = false}));
    ZUNOSsh ssh;
    ASSERT_NO_FATAL_FAILURE(login(ssh));
    for (int call = 1; call <= 2; ++call) {
        ZUNOError error;
        EXPECT_FALSE(ssh.remoteFileExists(server.userHome(), &error)) << "call " << call;
        EXPECT_EQ(error.code(), 1003) << "call " << call << ": " << sshErrorMessage(error, 1003);
        EXPECT_TRUE(startsWith(sshErrorMessage(error, 1003), "SSH failed to "))
            << sshErrorMessage(error, 1003);
        EXPECT_EQ(ssh.sftpSession(), nullptr);
    }
    // The session itself goes on.
    EXPECT_EQ(ssh.runRemoteCommand(QStringLiteral("echo still here")), "still here\n");
}
