#pragma once
// A real OpenSSH server for one test: Debian's /usr/sbin/sshd in the foreground on 127.0.0.1
// (and ::1) and a free port, with its configuration, host key, log and a fake sudo in a temporary
// folder, and one throwaway login user ("zunossh<pid>", home in that folder, a random
// password) that is removed again when the server goes. sshd and useradd need root; the
// fixture SshServerTest skips without it. Cases that use it share the user: run them one at a
// time (CTest RESOURCE_LOCK "sshd").

#include "platform/ChildProcess.h"
#include "testing/TempRoot.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zuno::testing {

enum class SshKeyType { Ed25519, Ecdsa, Rsa };

// What a test server offers.
struct SshServerOptions {
    // Password login (sshd checks the password itself, UsePAM no).
    bool password = true;
    // Keyboard-interactive login through PAM (UsePAM yes).
    bool keyboardInteractive = false;
    // Public keys from <folder>/authorized_keys/<user>.
    bool publicKey = false;
    SshKeyType hostKey = SshKeyType::Ed25519;
    // The SFTP subsystem (internal-sftp with umask 0000, so that modes arrive as sent).
    bool sftp = true;
};

class SshServer {
public:
    using KeyType = SshKeyType;
    using Options = SshServerOptions;

    SshServer();
    // Stops the server and removes the test user.
    ~SshServer();
    SshServer(const SshServer &) = delete;
    SshServer &operator=(const SshServer &) = delete;

    // Makes the user, the host key and the configuration and starts sshd; false with the
    // reason (sshd's own message for a bad configuration) when it does not come up.
    bool start(const Options &options = {}, QString *errorText = nullptr);
    // Starts again on the same port with a new host key of type.
    bool restartWithNewHostKey(KeyType type, QString *errorText = nullptr);
    // SIGTERM, and SIGKILL when sshd has not ended 5 seconds later.
    void stop();
    // Kills every process of the test user, the server's end of each session among them: every
    // connection drops as it would with a server that went away. The server itself goes on.
    void dropConnections();

    int port() const { return m_port; }
    QString userName() const;
    QString password() const { return m_password; }
    QString userHome() const;
    // The folder first on the remote PATH; it holds the fake sudo.
    QString binFolder() const;
    // The server's folder: the fake sudo's files (see testing/fake-sudo.sh) live here.
    QString folder() const { return m_dir.path(); }
    QString log() const;

    // Lets the test user log in with the public key in publicKeyPath.
    bool authorizeKey(const QString &publicKeyPath, QString *errorText = nullptr);
    // A key pair without passphrase made by ssh-keygen at path (and path + ".pub").
    static bool makeKey(const QString &path, KeyType type, QString *errorText = nullptr);

private:
    bool prepare(QString *errorText);
    bool makeUser(QString *errorText);
    void removeUser();
    bool makeHostKey(KeyType type, QString *errorText);
    bool writeConfig(QString *errorText);
    bool launch(QString *errorText);
    bool waitUntilReady(QString *errorText);

    QTemporaryDir m_dir;
    Options m_options;
    QString m_hostKey;
    int m_hostKeyCount = 0;
    int m_port = 0;
    QString m_password;
    bool m_userMade = false;
    std::unique_ptr<platform::ChildProcess> m_sshd;
};

// A test against an SSH server: skips unless root with sshd installed. The client side lives
// in a temporary root (the known hosts and keys of mapPath("~/.ssh")), without an SSH agent.
class SshServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the server; fails the test with the reason when it does not come up.
    void startServer(const SshServer::Options &options = {});
    // A client key made by ssh-keygen in mapPath("~/.ssh"), authorized for host's test user.
    void authorizeClientKey(SshServer &host);
    // A file in the server's folder, as the fake sudo reads it.
    void writeServerFile(const QString &name, const QByteArray &content);
    QByteArray readServerFile(const QString &name) const;

    ScopedTempRoot root;
    SshServer server;

private:
    QByteArray m_agentSocket;
    bool m_hadAgentSocket = false;
};

} // namespace zuno::testing
