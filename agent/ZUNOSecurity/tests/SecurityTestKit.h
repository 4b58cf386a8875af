#pragma once
// What the keychain library's tests share: fast keychains in a temporary root, the test
// certificates, a trust-settings double and the set-up for a part that runs as nobody.

#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeychain.h"
#include "platform/KeychainStore.h"
#include "platform/TrustSettings.h"
#include "platform/UserDatabase.h"
#include "testing/TempRoot.h"
#include "testing/TestCertificates.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zuno::securitytests {

// What lstat says of path.
inline struct stat statOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A keychain test in a temporary root, with keychains of the store's cheap cost and the
// certificates made once for the whole suite.
class KeychainTestBase : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::Keychain::setNewKeychainCostForTesting(10);
        s_certificates = std::make_unique<testing::TestCertificates>();
    }
    static void TearDownTestSuite()
    {
        platform::Keychain::setNewKeychainCostForTesting(platform::Keychain::kDefaultKeychainCost);
        s_certificates.reset();
    }

    // A certificate of the library from a test identity.
    static agent::ZUNOSecurityCertificate certificateOf(const testing::TestIdentity &identity)
    {
        return agent::ZUNOSecurityCertificate(platform::Certificate::fromDer(identity.certificate.toDer()));
    }

    // A new keychain below the root, made with password.
    std::shared_ptr<agent::ZUNOSecurityKeychain> newKeychain(const QString &password = QStringLiteral("pw"))
    {
        ZUNOError error;
        auto made = agent::ZUNOSecurityKeychain::createKeychainAtPath(
            root.path() + QStringLiteral("/keychains/test-%1.keychain").arg(++m_made), password, nullptr,
            &error);
        EXPECT_TRUE(made) << error.localizedDescription().toStdString();
        return made;
    }

    // Opens the root to everybody and gives nobody a home folder below it, so that a part run
    // as nobody finds its user files there; the folder's full path.
    QString prepareNobody()
    {
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
        const QString home = root.makePath(platform::homeFolderForUid(testing::UnprivilegedId));
        QDir().mkpath(home);
        EXPECT_EQ(
            ::chown(QFile::encodeName(home).constData(), testing::UnprivilegedId, testing::UnprivilegedId),
            0);
        return home;
    }

    static inline std::unique_ptr<testing::TestCertificates> s_certificates;
    testing::ScopedTempRoot root;

private:
    int m_made = 0;
};

// Trust settings that answer a scripted status per domain and record the domains asked.
class RecordingTrustSettings : public platform::TrustSettings {
public:
    RecordingTrustSettings() { platform::TrustSettings::install(this); }
    ~RecordingTrustSettings() override { platform::TrustSettings::install(nullptr); }
    RecordingTrustSettings(const RecordingTrustSettings &) = delete;
    RecordingTrustSettings &operator=(const RecordingTrustSettings &) = delete;

    platform::KeychainResult setTrustSettings(const platform::Certificate &, int domain,
                                              const QVariant &) override
    {
        domains.append(domain);
        const int status = statusOfDomain.value(domain, platform::errSecSuccess);
        return status == platform::errSecSuccess ? platform::KeychainResult()
                                                 : platform::KeychainResult::failure(status);
    }
    QList<platform::Certificate> fullyTrusted(int) const override { return {}; }

    QMap<int, int> statusOfDomain;
    QList<int> domains;
};

} // namespace zuno::securitytests
