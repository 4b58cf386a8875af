// What an SSH session and a remote task do without a server: output decoding, failed
// connections on loopback, and the calls that need a running command.

#include "core/ZUNORemoteTask.h"
#include "core/ZUNOSsh.h"
#include "core/ZUNOStreamDecoder.h"
#include "core/tests/SshTestSupport.h"
#include "platform/ZUNOException.h"
#include "testing/TempRoot.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;

using zuno::core::sshtest::sshErrorMessage;

TEST(ZUNOSshOutput, EachStreamDecodesAsUtf8WithLatin1ForOtherBytesWhereverReadsSplitIt)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", QStringLiteral("a\u00e9\u20ac\U0001F600")},
        {"a byte that is no UTF-8", "x\xffy", QStringLiteral("x\u00ffy")},
        {"an overlong form", "\xc0\x80!", QStringLiteral("\u00c0\u0080!")},
        {"a surrogate", "\xed\xa0\x80", QStringLiteral("\u00ed\u00a0\u0080")},
        {"a character the stream leaves unfinished", "ok\xe2\x82", QStringLiteral("ok\u00e2\u0082")},
        {"U+FFFD sent as such", "\xef\xbf\xbd\xff", QStringLiteral("\ufffd\u00ff")},
    };
    for (const auto &c : cases) {
        for (qsizetype split = 0; split <= c.bytes.size(); ++split) {
            ZUNOStreamDecoder decoder(ZUNOStreamDecoder::InvalidBytes::Latin1);
            QString text = decoder.decode(c.bytes.left(split));
            text += decoder.decode(c.bytes.mid(split));
            text += decoder.finish();
            EXPECT_EQ(text, c.text) << c.name << ", split at " << split;
        }
    }
}

class ZUNOSshConnection : public zuno::testing::TempRootTest {};

TEST_F(ZUNOSshConnection, FailuresBeforeAnyLoginNameTheirCause)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const int closedPort = closed.serverPort();
    closed.close();
    // Accepted by the kernel, never answered: only the time-out ends the wait for a greeting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));

    const struct {
        const char *name;
        QString host;
        int port;
        bool protocol1;
        const char *message;
    } cases[] = {
        {"no host", QString(), 22, false, "SSH failed to resolve host name for host '' ("},
        {"a closed port at an IPv6 address", QStringLiteral("::1"), closedPort, false,
         "SSH failed to start up session with host '::1' ("},
        {"a closed port", QStringLiteral("localhost"), closedPort, false,
         "SSH failed to start up session with host 'localhost' ("},
        {"a listener that never speaks", QStringLiteral("127.0.0.1"), silent.serverPort(), false,
         "SSH failed to start up session with host '127.0.0.1' ("},
        {"protocol 1", QStringLiteral("127.0.0.1"), silent.serverPort(), true,
         "SSH failed to start up session with host '127.0.0.1' (SSH protocol 1 is not supported)"},
    };
    for (const auto &c : cases) {
        ZUNOSsh ssh;
        ssh.setPortForTesting(c.port);
        ssh.setTimeout(1);
        ssh.setOnlySshV1(c.protocol1);
        ZUNOError error;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(ssh.loginWithHost(c.host, QStringLiteral("nobody"), QStringLiteral("secret"), &error))
            << c.name;
        EXPECT_LT(clock.elapsed(), 10000) << c.name << ": the time-out ends the wait";
        EXPECT_EQ(sshErrorMessage(error, 1000).rfind(c.message, 0), 0u)
            << c.name << ": " << sshErrorMessage(error, 1000);
        EXPECT_FALSE(ssh.loggedIn()) << c.name;
    }
}

TEST(ZUNOSshWithoutCommand, CommandsAndWritesNeedAChannelAndDownloadsAreNotAvailable)
{
    ZUNOSsh ssh;
    ssh.setHost(QStringLiteral("example"));
    ZUNOError error;
    const QString output = ssh.runRemoteCommand(QStringLiteral("true"), &error);
    EXPECT_FALSE(output.isNull()) << "a command that did not start gives \"\"";
    EXPECT_TRUE(output.isEmpty());
    EXPECT_EQ(
        sshErrorMessage(error, 1002).rfind("SSH failed to create new channel to remote host: 'example' (", 0),
        0u)
        << sshErrorMessage(error, 1002);
    EXPECT_EQ(ssh.commandChannel(), nullptr);

    EXPECT_FALSE(ssh.writeStdin(QStringLiteral("x"), &error));
    EXPECT_EQ(sshErrorMessage(error, 1002).rfind("SSH failed to write to remote host: 'example' (", 0), 0u);

    EXPECT_FALSE(ssh.copyRemoteFile(QStringLiteral("/etc/hostname"), QStringLiteral("/tmp/x"), &error));
    EXPECT_EQ(sshErrorMessage(error, 0), "SFTP copy remote file to local file is not yet implemented.");
}

TEST(ZUNORemoteTaskWithoutCommand, WritingRaisesTheNamedException)
{
    ZUNORemoteTask task(QStringLiteral("/bin/cat"));
    try {
        task.writeToStdin(QStringLiteral("input"));
        ADD_FAILURE() << "no exception";
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), "Error writing to remote command STDIN");
        EXPECT_EQ(exception.reason(), "Error writing STDIN to command: '/bin/cat'");
    }
}

TEST(ZUNORemoteTaskWithoutCommand, AGoneTaskIsNoLongerItsSessionsDelegate)
{
    auto ssh = std::make_shared<ZUNOSsh>();
    {
        ZUNORemoteTask first(QStringLiteral("/bin/true"), {}, ssh);
        ZUNORemoteTask second(QStringLiteral("/bin/true"), {}, ssh);
        EXPECT_EQ(ssh->delegate(), &second);
    }
    EXPECT_EQ(ssh->delegate(), nullptr);
}
