#include "KeyChainCases.h"

#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>

using namespace zuno::core;

namespace {

// A real Secret Service: gnome-keyring-daemon on the private session bus, with its login
// keyring made and unlocked from the password on its standard input, all its files in a
// temporary home.
class ZUNOKeyChainOnSecretService : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_RUNTIME_DIR", home.path());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        daemon.setProcessEnvironment(environment);
        daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon.start("gnome-keyring-daemon", {"--unlock", "--foreground", "--components=secrets"});
        ASSERT_TRUE(daemon.waitForStarted(zuno::testing::scaledMsecs(std::chrono::seconds(10))))
            << "gnome-keyring-daemon: " << daemon.errorString().toStdString();
        daemon.write("keychain-test-password");
        daemon.closeWriteChannel();

        // The handshake: the daemon owns its name once it serves.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), "keychain-test");
        const bool serving = zuno::testing::waitUntil(
            [&] { return connection.interface()->isServiceRegistered("org.freedesktop.secrets").value(); },
            std::chrono::seconds(20));
        QDBusConnection::disconnectFromBus("keychain-test");
        ASSERT_TRUE(serving) << "the Secret Service did not appear on the bus";

        zuno::platform::KeychainResult result;
        keychain = zuno::platform::openSecretServiceKeychain(&result);
        ASSERT_TRUE(keychain) << result.message.toStdString();
        zuno::platform::KeychainBackend::install(keychain.get());
    }

    void TearDown() override
    {
        zuno::platform::KeychainBackend::install(nullptr);
        keychain.reset();
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(10))))
                daemon.kill();
        }
    }

    QTemporaryDir home;
    QProcess daemon;
    std::unique_ptr<zuno::platform::KeychainBackend> keychain;
};

} // namespace

TEST_F(ZUNOKeyChainOnSecretService, KeychainCases)
{
    zuno::core::testing::expectStoreAddsThenReplacesOnlyThePassword();
    zuno::core::testing::expectMissingAccountGivesItemNotFound();
    zuno::core::testing::expectNullUserNameGivesTheFirstItem();
}
