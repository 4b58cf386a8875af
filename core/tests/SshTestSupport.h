#pragma once
// What the SSH tests share: a delegate that records what a session reports, and a fixture
// that logs a session in to the test server.

#include "core/ZUNOErrors.h"
#include "core/ZUNOSsh.h"
#include "testing/SshServer.h"
#include "testing/Wait.h"

#include <functional>
#include <gtest/gtest.h>

namespace zuno::core::sshtest {

// Records text and tokens in the order reported; onText, when set, answers each chunk.
class Recorder : public ZUNOSshDelegate {
public:
    void sshReceivedStdout(ZUNOSsh &ssh, const QString &text) override { received(ssh, "out", text); }
    void sshReceivedStderr(ZUNOSsh &ssh, const QString &text) override { received(ssh, "err", text); }
    void sshReceivedToken(ZUNOSsh &, const QString &token, ZUNOSshStream stream) override
    {
        tokens << token + (stream == ZUNOSshStream::Stdout ? QStringLiteral("@out") : QStringLiteral("@err"));
    }

    // A line to the command after each chunk: a command that waits for one before each next
    // part of its output delivers every part in a read of its own.
    void answerEachChunk()
    {
        onText = [](ZUNOSsh &ssh, const QString &) { ssh.writeStdin(QStringLiteral("\n")); };
    }

    // "out:" or "err:" before each chunk.
    QStringList chunks;
    QStringList tokens;
    std::function<void(ZUNOSsh &ssh, const QString &text)> onText;

private:
    void received(ZUNOSsh &ssh, const char *stream, const QString &text)
    {
        chunks << QLatin1String(stream) + QLatin1Char(':') + text;
        if (onText)
            onText(ssh, text);
    }
};

// The message of a core SSH error with code, or what the error is instead.
inline std::string sshErrorMessage(const ZUNOError &error, qint64 code)
{
    if (error.domain() != ZUNOCoreErrorDomain || error.code() != code ||
        !error.userInfo().contains(ZUNOCoreSshObjectKey))
        return "not an SSH error " + std::to_string(code) + ": " + error.domain().toStdString() + " " +
               std::to_string(error.code()) + " " + error.localizedDescription().toStdString();
    return error.localizedDescription().toStdString();
}

inline bool startsWith(const std::string &text, const char *start)
{
    return text.rfind(start, 0) == 0;
}

// Points ssh at the test server on port. The session's bound for each step (the library's own is
// 10 s) stretches with the tests' time scale: on a busy machine the server's key exchange alone
// may take longer.
inline void aimAtTestServer(ZUNOSsh &ssh, int port)
{
    ssh.setPortForTesting(port);
    ssh.setTimeout(int(
        std::chrono::ceil<std::chrono::seconds>(zuno::testing::scaled(std::chrono::seconds(10))).count()));
}

class SshSessionTest : public zuno::testing::SshServerTest {
protected:
    // Logs ssh in to the test server as the test user; a failure fails the test.
    void login(ZUNOSsh &ssh, const QString &password)
    {
        aimAtTestServer(ssh, server.port());
        ZUNOError error;
        ASSERT_TRUE(ssh.loginWithHost(QStringLiteral("127.0.0.1"), server.userName(), password, &error))
            << error.localizedDescription().toStdString() << "\n"
            << server.log().toStdString();
    }
    void login(ZUNOSsh &ssh) { login(ssh, server.password()); }
};

} // namespace zuno::core::sshtest
