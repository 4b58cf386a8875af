/*
 * Tests the keychain wrapper, its access objects, the credential storage and the trust settings on
 * keychains in a temporary root. Failures are judged by the error code, so an error object is
 * reset before a call whenever an old code could pass for a new one. Trust is tested twice: with a
 * double that scripts a status per domain and records the order asked, and with the real files of
 * the administrator and the user. The last test closes the circle with an HTTPS request that fails
 * before the CA is added and succeeds afterwards.
 */
#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"
#include "agent/ZUNONetworking/ZUNONetworkingException.h"
#include "agent/ZUNOSecurity/ZUNOSecurityAccess.h"
#include "agent/ZUNOSecurity/ZUNOSecurityError.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeychain.h"
#include "agent/ZUNOSecurity/ZUNOSecurityUserCredentialStorage.h"
#include "agent/ZUNOSecurity/tests/SecurityTestKit.h"
#include "agent/ZUNOURLConnectionCategories/NSURLRequestZUNO.h"
#include "platform/AppInfo.h"
#include "platform/PropertyList.h"
#include "testing/HttpTestServer.h"

#include <QCryptographicHash>
#include <QFileInfo>

using namespace zuno::agent;
using namespace zuno::securitytests;
using zuno::ZUNOError;
namespace P = zuno::platform;
namespace Q = zuno::platform::KeychainQuery;

namespace {

class SecurityKeychainTest : public KeychainTestBase {};

// The names are sorted, so expected lists do not depend on the store's order, and a keychain
// without certificates gives an empty list instead of a failed access to the optional.
QStringList commonNamesOf(const ZUNOSecurityKeychain &keychain)
{
    QStringList names;
    for (const auto &certificate :
         keychain.allCertificates().value_or(QList<std::shared_ptr<ZUNOSecurityCertificate>>()))
        names << certificate->commonName();
    names.sort();
    return names;
}

// The entries of a trust-settings file, by the hex SHA-256 of their certificate.
QVariantMap trustEntriesIn(const QString &path)
{
    return P::readPropertyList(path).toMap().value(QStringLiteral("Entries")).toMap();
}

QString entryKeyOf(const QSslCertificate &certificate)
{
    // The key is the digest of the DER form in lower-case hex, 64 characters for 32 bytes.
    return QString::fromLatin1(
        QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The calls show emptiness in different ways, as an absent list, an empty list, a null pointer or
// false, but each sets the same code.
TEST_F(SecurityKeychainTest, CertificatesOfAnEmptyKeychainAreNoneWithItemNotFound)
{
    const auto keychain = newKeychain();
    ZUNOError error;
    EXPECT_FALSE(keychain->allCertificates(&error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
    EXPECT_EQ(error.domain(), ZUNOSecurityErrorDomain);
    // Without this reset the code of the call before would satisfy the next check.
    error = ZUNOError();
    EXPECT_TRUE(keychain->allDeviceIdentities(&error).isEmpty());
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
    error = ZUNOError();
    EXPECT_FALSE(keychain->firstDeviceIdentity(&error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
    error = ZUNOError();
    EXPECT_FALSE(keychain->removeAllZunoCACertificates(&error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
}

TEST_F(SecurityKeychainTest, TheServerCasAreRemovedByTheirCommonNameAlone)
{
    const QString vrq = ZUNOSecurityServerCaName;
    // The match is by containment and regards case: with the name X, a certificate "Old X 2" is
    // removed and one with X in lower case stays. The first case shows that finding no match among
    // other certificates is a success, unlike an empty keychain.
    const struct {
        const char *name;
        QList<zuno::testing::TestIdentity> added;
        QStringList left;
    } cases[] = {
        {"other names only",
         {s_certificates->unrelated(), zuno::testing::TestIdentity{s_certificates->ca(), {}}},
         {"ZUNO Test CA", "ZUNO Unrelated Certificate"}},
        {"two server CAs and another",
         {s_certificates->vrqCa(), zuno::testing::TestCertificates::newCa(vrq), s_certificates->unrelated()},
         {"ZUNO Unrelated Certificate"}},
        {"a name that holds it",
         {zuno::testing::TestCertificates::newCa("Old " + vrq + " 2"),
          zuno::testing::TestCertificates::newCa(vrq.toLower())},
         {vrq.toLower()}},
    };
    for (const auto &c : cases) {
        // A new keychain for each case, so that what one case leaves behind does not count in the
        // next.
        const auto keychain = newKeychain();
        for (const auto &identity : c.added)
            ASSERT_TRUE(keychain->addCertificate(certificateOf(identity))) << c.name;
        ZUNOError error;
        EXPECT_TRUE(keychain->removeAllZunoCACertificates(&error)) << c.name;
        EXPECT_TRUE(error.isNull()) << c.name;
        // The lists in the table are written in sorted order because commonNamesOf sorts.
        EXPECT_EQ(commonNamesOf(*keychain), c.left) << c.name;
    }
}

TEST_F(SecurityKeychainTest, ACertificateAddedTwiceSucceedsBothTimesAndIsThereOnce)
{
    const auto keychain = newKeychain();
    const ZUNOSecurityCertificate ca = certificateOf(s_certificates->vrqCa());
    EXPECT_TRUE(keychain->addCertificate(ca));
    // A duplicate is reported as success and adds no second item, so a caller may add a CA again
    // without looking first.
    EXPECT_TRUE(keychain->addCertificate(ca));
    EXPECT_EQ(keychain->allCertificates()->size(), 1);
    EXPECT_TRUE(keychain->removeCertificate(ca));
    ZUNOError error;
    // One removal was enough after two adds; the next one finds nothing.
    EXPECT_FALSE(keychain->removeCertificate(ca, &error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
}

TEST_F(SecurityKeychainTest, TrustTriesSystemThenAdministratorThenUser)
{
    // The domains are tried in the order 2, 1, 0 until one succeeds. In the second case 2 and 1
    // fail and 0 is not in the map, which the double answers with success, so all three are
    // recorded and no error remains. In the third case the error is that of domain 0, the last one
    // asked.
    const struct {
        const char *name;
        QMap<int, int> statuses;
        QList<int> domains;
        bool trusted;
        int code;
    } cases[] = {
        {"the system domain takes it", {}, {2}, true, 0},
        {"the user domain after two failures",
         {{2, P::errSecDataNotModifiable}, {1, P::errSecInteractionNotAllowed}},
         {2, 1, 0},
         true,
         0},
        {"all fail: the user domain's error",
         {{2, P::errSecDataNotModifiable}, {1, P::errSecInteractionNotAllowed}, {0, P::errSecIO}},
         {2, 1, 0},
         false,
         P::errSecIO},
    };
    const auto keychain = newKeychain();
    const ZUNOSecurityCertificate ca = certificateOf(s_certificates->vrqCa());
    for (const auto &c : cases) {
        // The double installs itself when made and uninstalls itself at the end of the loop body,
        // so each case starts with an empty record.
        RecordingTrustSettings trust;
        trust.statusOfDomain = c.statuses;
        ZUNOError error;
        EXPECT_EQ(keychain->trustCertificate(ca, &error), c.trusted) << c.name;
        // This comes before the direct call below, which would append another 1 to the record.
        EXPECT_EQ(trust.domains, c.domains) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name;
        // The static call asks the one domain it is given and hands back its status, with no
        // fallback to another.
        EXPECT_EQ(ZUNOSecurityKeychain::setTrustSettingsWithCert(ca.reference(), 1, QVariant()),
                  c.statuses.value(1, 0))
            << c.name;
    }
    // Trust follows only a successful add.
    RecordingTrustSettings trust;
    // Loading a path without a file still gives an object; the failure shows at the first use of
    // the keychain.
    const auto gone = ZUNOSecurityKeychain::loadKeychainAtPath(root.path() + "/missing.keychain");
    ZUNOError error;
    EXPECT_FALSE(gone->addAndTrustZunoCACertificate(ca, &error));
    EXPECT_EQ(error.code(), P::errSecNoSuchKeychain);
    // The empty record proves that the failed add ended the call before a domain was asked.
    EXPECT_TRUE(trust.domains.isEmpty());
}

TEST_F(SecurityKeychainTest, PasswordsLockAndState)
{
    // Characters of two and three UTF-8 bytes, so a conversion through a narrower encoding would
    // change the password.
    const QString password = QStringLiteral("pässwörd ✓ 鍵");
    const auto keychain = newKeychain(password);
    ASSERT_TRUE(keychain);
    EXPECT_FALSE(keychain->isLocked());
    EXPECT_TRUE(keychain->lock());
    EXPECT_TRUE(keychain->isLocked());

    ZUNOError error;
    // A null password is no attempt: it gets the code for a needed user interaction, while a wrong
    // password gets the one for failed authentication.
    EXPECT_FALSE(keychain->unlockWithPassword(QString(), &error));
    EXPECT_EQ(error.code(), P::errSecInteractionNotAllowed);
    EXPECT_FALSE(keychain->unlockWithPassword(QStringLiteral("passwort"), &error));
    EXPECT_EQ(error.code(), P::errSecAuthFailed);
    EXPECT_EQ(error.localizedDescription(), P::keychainStatusMessage(P::errSecAuthFailed));
    // A second handle on the file unlocks with the same UTF-8 bytes.
    const auto again = ZUNOSecurityKeychain::loadKeychainAtPath(keychain->path());
    EXPECT_TRUE(again->unlockWithPassword(password));
    // The first object sees the keychain open although the second one unlocked it: the lock state
    // belongs to the file's keychain and not to one handle.
    EXPECT_FALSE(keychain->isLocked());

    ASSERT_TRUE(QFile::remove(keychain->path()));
    // The made-up code 99 must be overwritten, which shows that isLocked itself sets the error.
    error = ZUNOError(ZUNOSecurityErrorDomain, 99);
    // When the state cannot be read the answer is locked, and only the error tells this from a
    // keychain that is really locked.
    EXPECT_TRUE(keychain->isLocked(&error));
    EXPECT_EQ(error.code(), P::errSecNoSuchKeychain);
}

TEST_F(SecurityKeychainTest, GeneratedPairsAndSearches)
{
    const auto keychain = newKeychain();
    ZUNOError error;
    const auto pair = keychain->generateKeyPair(&error);
    ASSERT_TRUE(pair) << error.localizedDescription().toStdString();
    EXPECT_EQ(pair->privateKey()->reference().label(), "Private key");
    EXPECT_EQ(pair->publicKey()->reference().label(), "Public key");
    EXPECT_EQ(pair->publicKey()->reference().bits(), 2048);
    EXPECT_EQ(pair->privateKey()->reference().keyType(), "RSA");

    // Declared as a std::function so that the compiler can deduce the result type of
    // searchForItems; a bare lambda needs the type spelled out, as in the search for accesses
    // below.
    const std::function<QString(const QVariant &)> labelOf = [](const QVariant &value) {
        return value.toMap().value(Q::Label).toString();
    };
    // This query sets no match limit, and the search with it further down gives one label where
    // the query for all gives two.
    const QVariantMap keys{{Q::Class, Q::ClassKey}, {Q::ReturnAttributes, true}, {Q::ReturnRef, true}};
    QVariantMap all = keys;
    all.insert(Q::MatchLimit, Q::MatchLimitAll);
    const auto labels = keychain->searchForItems(all, labelOf, &error);
    ASSERT_TRUE(labels);
    // The private key comes first, and the search without a limit returns that same first item.
    EXPECT_EQ(*labels, QStringList({"Private key", "Public key"}));
    EXPECT_EQ(keychain->searchForItems(keys, labelOf), QList<QString>{"Private key"});
    // Both keys are for root alone.
    const auto accesses = keychain->searchForItems<P::KeychainAccess>(all, [](const QVariant &value) {
        return P::KeychainAccess::fromPropertyList(value.toMap().value("access"));
    });
    // One entry for each key, so the public key is as restricted as the private one.
    EXPECT_EQ(accesses,
              QList<P::KeychainAccess>({P::KeychainAccess::onlyRoot(), P::KeychainAccess::onlyRoot()}));

    QVariantMap none{{Q::Class, Q::ClassGenericPassword}, {Q::ReturnRef, true}};
    // A search without a match gives no list at all, with the code for a missing item.
    EXPECT_FALSE(keychain->searchForItems(none, labelOf, &error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
    const QVariantMap generic{{Q::Class, Q::ClassGenericPassword},
                              {Q::Service, "svc"},
                              {Q::Account, "acct"},
                              {Q::ValueData, QByteArray("secret")}};
    EXPECT_TRUE(keychain->addItem(generic));
    // Adding the same service and account again counts as success, in line with adding a
    // certificate twice.
    EXPECT_TRUE(keychain->addItem(generic));
    // A dictionary without a known class is a wrong parameter and not a missing item.
    EXPECT_FALSE(keychain->addItem({{"nonsense", 1}}, &error));
    EXPECT_EQ(error.code(), P::errSecParam);
    // The service alone is enough to find the item; the account it was added with is not named.
    EXPECT_TRUE(keychain->deleteItem({{Q::Class, Q::ClassGenericPassword}, {Q::Service, "svc"}}));
    EXPECT_FALSE(keychain->deleteItem({{Q::Class, Q::ClassGenericPassword}, {Q::Service, "svc"}}, &error));
    EXPECT_EQ(error.code(), P::errSecItemNotFound);
}

TEST_F(SecurityKeychainTest, AccessObjects)
{
    const QString program = P::AppInfo::instance().executablePath();
    const QString other = root.writeFile("bin/tool", "#!/bin/sh\n");
    ZUNOError error;
    // One path without a file spoils the whole request, even though the other program exists.
    EXPECT_FALSE(
        ZUNOSecurityAccess::accessForApplicationsAtPaths({program, root.path() + "/none"}, "zuno", &error));
    EXPECT_EQ(error.code(), P::errSecParam);

    const auto two = ZUNOSecurityAccess::accessForApplicationsAtPaths({program, other}, "zuno");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->reference().descriptor, "zuno");
    ASSERT_EQ(two->reference().applications.size(), 2);
    // The programs keep the order in which the paths were given.
    EXPECT_EQ(two->reference().applications[1].path, other);

    const P::KeychainAccess onlyRoot = ZUNOSecurityAccess::accessForOnlyRoot()->reference();
    EXPECT_EQ(onlyRoot.ownerUid, 0);
    EXPECT_EQ(onlyRoot.ownerGid, 0);
    EXPECT_EQ(onlyRoot.ownerType, 1);
    EXPECT_TRUE(onlyRoot.anyOperation);

    // The C entry point: the same access for one program, none for anything else.
    const auto access = zunoRef(program.toUtf8().constData());
    ASSERT_TRUE(access);
    EXPECT_EQ(access->descriptor, "zuno");
    EXPECT_EQ(access->applications.size(), 1);
    EXPECT_FALSE(zunoRef((root.path() + "/none").toUtf8().constData()));
    // A null pointer is answered with no access, in the same way as a path without a file.
    EXPECT_FALSE(zunoRef(nullptr));
}

TEST_F(SecurityKeychainTest, CredentialStorage)
{
    const auto keychain = newKeychain();
    ZUNOSecurityUserCredentialStorage storage(keychain->reference());
    const QString service = QStringLiteral("com.zuno.test");
    ZUNOError error;
    EXPECT_TRUE(storage.storeUserCredential({"alice", "first"}, service, &error));
    // The second store for alice finds her item and replaces its password. Three stores therefore
    // leave two items, one for alice and one for bob.
    EXPECT_TRUE(storage.storeUserCredential({"alice", "second ✓ ü"}, service, &error));
    EXPECT_TRUE(storage.storeUserCredential({"bob", "bobs"}, service, &error));
    QVariantMap items{
        {Q::Class, Q::ClassGenericPassword}, {Q::MatchLimit, Q::MatchLimitAll}, {Q::ReturnAttributes, true}};
    EXPECT_EQ(keychain->searchForItems<QVariant>(items, [](const QVariant &v) { return v; })->size(), 2);

    const auto alice = storage.userCredentialForUsername("alice", service, &error);
    ASSERT_TRUE(alice);
    // The replaced password also shows that text outside ASCII survives the way to UTF-8 bytes and
    // back.
    EXPECT_EQ(alice->password(), "second ✓ ü");
    // A null user name takes the service's first item, which is alice's until she is deleted and
    // bob's from then on.
    const auto first = storage.userCredentialForUsername(QString(), service, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->username(), "alice");

    EXPECT_TRUE(storage.deleteUserCredentialForService(service, "alice", &error));
    EXPECT_EQ(storage.userCredentialForUsername(QString(), service)->username(), "bob");

    // Each entry calls one method with one thing wrong. The entries with a missing argument expect
    // errSecParam, the two with an unknown service errSecItemNotFound.
    const struct {
        const char *name;
        std::function<bool(ZUNOError *)> call;
        int code;
    } failures[] = {
        {"read of a missing service",
         [&](ZUNOError *e) { return storage.userCredentialForUsername("alice", "none", e) != nullptr; },
         P::errSecItemNotFound},
        {"delete of a missing service",
         [&](ZUNOError *e) { return storage.deleteUserCredentialForService("none", "alice", e); },
         P::errSecItemNotFound},
        {"store without a service",
         [&](ZUNOError *e) {
             // This service is empty but not null, which counts as missing too.
             return storage.storeUserCredential({"a", "p"}, "", e);
         },
         P::errSecParam},
        {"store without a user name",
         [&](ZUNOError *e) {
             return storage.storeUserCredential({QString(), "p"}, service, e);
         },
         P::errSecParam},
        {"store without a password",
         [&](ZUNOError *e) {
             // Only a null password is refused, so the entry uses QString() and not an empty
             // literal.
             return storage.storeUserCredential({"a", QString()}, service, e);
         },
         P::errSecParam},
        {"read without a service",
         [&](ZUNOError *e) { return storage.userCredentialForUsername("a", QString(), e) != nullptr; },
         P::errSecParam},
        {"delete without a user name",
         [&](ZUNOError *e) { return storage.deleteUserCredentialForService(service, QString(), e); },
         P::errSecParam},
        {"a locked keychain",
         [&](ZUNOError *e) {
             // This entry stands last because it leaves the keychain locked until the unlock after
             // the loop.
             keychain->lock();
             return storage.storeUserCredential({"bob", "new"}, service, e);
         },
         P::errSecInteractionNotAllowed},
    };
    for (const auto &f : failures) {
        // A new error for each entry, so a code cannot carry over from the one before.
        ZUNOError failed;
        EXPECT_FALSE(f.call(&failed)) << f.name;
        EXPECT_EQ(failed.code(), f.code) << f.name;
        EXPECT_EQ(failed.domain(), ZUNOSecurityErrorDomain) << f.name;
    }
    // The failed store left the item as it was.
    ASSERT_TRUE(keychain->unlockWithPassword(QStringLiteral("pw")));
    // The answer is still "bobs" and not "new", so the store on the locked keychain changed
    // nothing.
    EXPECT_EQ(storage.userCredentialForUsername("bob", service)->password(), "bobs");
}

// The real trust files: the administrator's for root, the user's for anyone else; the system
// domain never changes.
TEST_F(SecurityKeychainTest, TrustGoesToTheFilesOfTheDomainsThatTakeIt)
{
    // Writing the administrator's file, changing owners and switching to nobody all need root.
    ZUNO_SKIP_UNLESS_ROOT("the administrator domain is root's");
    const QString home = prepareNobody();
    // There is no file at this path and none is needed: trustCertificate works on the trust
    // settings and leaves the keychain itself alone.
    const auto keychain = ZUNOSecurityKeychain::loadKeychainAtPath(root.path() + "/unused.keychain");
    const ZUNOSecurityCertificate ca = certificateOf(s_certificates->vrqCa());
    const QString adminFile = P::FileTrustSettings::pathOfDomain(P::TrustSettingsDomainAdmin);

    // The system domain refuses even root, so the trustCertificate call that follows has to fall
    // through to the administrator's domain.
    EXPECT_EQ(ZUNOSecurityKeychain::setTrustSettingsWithCert(ca.reference(), 2, QVariant()),
              P::errSecDataNotModifiable);
    ASSERT_TRUE(keychain->trustCertificate(ca));
    const QVariantMap adminEntries = trustEntriesIn(adminFile);
    ASSERT_TRUE(adminEntries.contains(entryKeyOf(s_certificates->vrqCa().certificate)));
    const QVariantMap entry = adminEntries.value(entryKeyOf(s_certificates->vrqCa().certificate)).toMap();
    EXPECT_EQ(entry.value("Certificate").toByteArray(), ca.data());
    // No settings were passed, and the entry then leaves the key out instead of holding an empty
    // value.
    EXPECT_FALSE(entry.contains("TrustSettings"));
    // Others must be able to read this file: the part run as nobody below counts its root as well.
    EXPECT_EQ(statOf(adminFile).st_mode & 07777, 0644u);
    EXPECT_EQ(P::trustedRoots(), QList<P::Certificate>{ca.reference()});

    // The numbers 1 to 4 name the step that failed. Root's two domains refuse nobody, each with
    // its own code, so trustCertificate ends in the user's file.
    const int asNobody = zuno::testing::runUnprivileged([&] {
        if (ZUNOSecurityKeychain::setTrustSettingsWithCert(ca.reference(), 1, QVariant()) !=
            P::errSecInteractionNotAllowed)
            return 1;
        if (ZUNOSecurityKeychain::setTrustSettingsWithCert(ca.reference(), 2, QVariant()) !=
            P::errSecDataNotModifiable)
            return 2;
        const ZUNOSecurityCertificate own = certificateOf(s_certificates->unrelated());
        if (!keychain->trustCertificate(own))
            return 3;
        // Two roots are the administrator's one and nobody's own, since the lists of both domains
        // are joined.
        return P::trustedRoots().size() == 2 ? 0 : 4;
    });
    EXPECT_EQ(asNobody, 0);
    const QString userFile = home + "/.local/share/zuno/keychains/TrustSettings.plist";
    EXPECT_TRUE(trustEntriesIn(userFile).contains(entryKeyOf(s_certificates->unrelated().certificate)));
    // The file belongs to the user who set the trust, with mode 0600 in a folder of mode 0700,
    // unlike the administrator's file that all may read.
    EXPECT_EQ(statOf(userFile).st_uid, uid_t(zuno::testing::UnprivilegedId));
    EXPECT_EQ(statOf(userFile).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(QFileInfo(userFile).absolutePath()).st_mode & 07777, 0700u);
    // Still one entry, so the trust set by nobody did not reach the administrator's file.
    EXPECT_EQ(trustEntriesIn(adminFile).size(), 1);
}

TEST_F(SecurityKeychainTest, TheAgentsConnectionsTrustACaTrustedThroughTheLibrary)
{
    ZUNO_SKIP_UNLESS_ROOT("the administrator domain is root's");
    zuno::testing::HttpTestServer server;
    server.enableTls(s_certificates->vrqSignedServer());
    server.setExchange("/vrq", zuno::testing::HttpTestServer::answer("trusted"));
    ZUNOHTTPRequest refused(server.httpsUrl("/vrq"));
    // The first request shows that the server's CA is unknown at the start; without it the success
    // below would prove nothing.
    EXPECT_THROW(refused.submitRequest(), ZUNONetworkingException);
    EXPECT_EQ(refused.error().code(), -1203); // an unknown root

    const auto keychain = newKeychain();
    ZUNOError error;
    // Run as root, this puts the certificate into the keychain and its trust into the
    // administrator's domain, where the agent's connections look for roots.
    ASSERT_TRUE(keychain->addAndTrustZunoCACertificate(certificateOf(s_certificates->vrqCa()), &error))
        << error.localizedDescription().toStdString();
    // Server and address are the same as before and only the trust has changed, so the answer is
    // due to the added CA.
    ZUNOHTTPRequest accepted(server.httpsUrl("/vrq"));
    EXPECT_EQ(accepted.submitRequest().responseData(), "trusted");
    // The switch for accepting invalid certificates is off, so it cannot be the reason for the
    // success.
    EXPECT_FALSE(NSURLRequestZUNO::allowInvalidCert());
}
