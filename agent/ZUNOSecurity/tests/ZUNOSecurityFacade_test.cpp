/*
 * Drives the ZUNOSecurity object as a root process would, from the first key pair to a TLS request
 * with the stored identity, and checks the files it leaves on disk. The keychains and the secret
 * file lie below the fixture's temporary root, where the mapped system paths lead too. Several
 * tests compare the state before and after a call, such as the count of key derivations or the
 * inode of the secret file, since what must not happen matters as much as the answer. Refusals are
 * also checked for what they print, so that the secret does not show up there.
 */
#include "agent/ZUNONetworking/ZUNOHTTPRequest.h"
#include "agent/ZUNONetworking/ZUNOHTTPRequestDelegate.h"
#include "agent/ZUNOSecurity/ZUNOSecurity.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeychainSecret.h"
#include "agent/ZUNOSecurity/tests/SecurityTestKit.h"
#include "agent/ZUNOSecurity/tests/SignatureCheck.h"
#include "platform/AppInfo.h"
#include "platform/Groups.h"
#include "platform/PathMap.h"
#include "testing/HttpTestServer.h"
#include "testing/ScopedEnvironment.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace zuno::agent;
using namespace zuno::securitytests;
using zuno::ZUNOError;
namespace P = zuno::platform;

namespace {

class SecurityFacadeTest : public KeychainTestBase {
protected:
    // Root is needed even by the test that runs a part as nobody, because it prepares a folder
    // with a changed owner first.
    void SetUp() override { ZUNO_SKIP_UNLESS_ROOT("the library serves root processes"); }

    QString keychainAt(const QString &name) const { return root.path() + "/keychains/" + name; }
};

QString capturedStderr(const std::function<void()> &action)
{
    ::testing::internal::CaptureStderr();
    // What the action writes to stderr is swallowed by the capture and comes back as text, so
    // trace lines can be counted and searched for the secret.
    action();
    return QString::fromStdString(::testing::internal::GetCapturedStderr());
}

// Sixteen digits four times over make 64 characters, and the line feed makes 65 bytes. It includes
// letters, so that its upper-case form is really a different text.
const QByteArray kGoodSecret = QByteArray("0123456789abcdef").repeated(4) + '\n';

} // namespace

TEST_F(SecurityFacadeTest, TheKeychainFileIsMadeOnlyForAKeyPair)
{
    zuno::testing::ScopedEnvironment environment;
    // HOME points somewhere else on purpose: the expected path comes from the home folder of user
    // 0 and must not follow the environment.
    environment.set("HOME", QFile::encodeName(root.path() + "/chosen-home"));
    ZUNOSecurity security;
    EXPECT_EQ(security.keychainPath(),
              root.path() + P::homeFolderForUid(0) + "/.local/share/zuno/keychains/login.keychain");

    ZUNOError error;
    // Storing a credential does not create the keychain as a side effect; it fails with the
    // library's own code for a missing file.
    EXPECT_FALSE(security.storeUserCredential({"alice", "pw"}, "svc", &error));
    EXPECT_EQ(error.domain(), ZUNOSecurityErrorDomain);
    EXPECT_EQ(error.code(), ZUNOSecurityErrorKeychainFileMissing);
    EXPECT_FALSE(security.userCredentialForUsername("alice", "svc"));
    EXPECT_FALSE(security.keychainFileExists());
    // The made-up code 99 shows that the call clears an old error: having no keychain means having
    // no identity, which is an answer and not a failure.
    error = ZUNOError(ZUNOSecurityErrorDomain, 99);
    EXPECT_FALSE(security.isIdentityPresent(&error));
    EXPECT_TRUE(error.isNull());
    // None of the calls so far needed a password, so the secret file must not exist yet either.
    EXPECT_FALSE(QFileInfo::exists(ZUNOSecurityKeychainSecret::path()));

    std::shared_ptr<ZUNOSecurityKeyPair> pair;
    // The output is kept to check below that making the secret did not trace it.
    const QString output = capturedStderr([&] { pair = security.generateKeyPair(&error); });
    ASSERT_TRUE(pair) << error.localizedDescription().toStdString();
    EXPECT_EQ(pair->publicKey()->reference().bits(), 2048);
    const struct stat keychain = statOf(security.keychainPath());
    EXPECT_EQ(keychain.st_uid, 0u);
    EXPECT_EQ(keychain.st_gid, P::hostGroupId(P::kAdminGroupId));
    // The mask drops the file type from the mode and keeps the permission bits together with the
    // set-id and sticky bits.
    EXPECT_EQ(keychain.st_mode & 07777, 0600u);
    P::KeychainAccess access;
    ASSERT_TRUE(security.keychain()->reference()->access(&access).ok());
    EXPECT_EQ(access.descriptor, "zuno");
    // The one program with access is the running executable, here the test itself.
    ASSERT_EQ(access.applications.size(), 1);
    EXPECT_EQ(access.applications.first().path, P::AppInfo::instance().executablePath());

    // The machine's secret was made at this first need, for root alone.
    const QString secretFile = ZUNOSecurityKeychainSecret::path();
    const struct stat secret = statOf(secretFile);
    EXPECT_TRUE(S_ISREG(secret.st_mode));
    EXPECT_EQ(secret.st_uid, 0u);
    EXPECT_EQ(secret.st_mode & 07777, 0600u);
    const QByteArray content = zuno::testing::readFile(secretFile);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}\n$").match(QString::fromLatin1(content)).hasMatch())
        << content.size();
    // The password is the file's content without its line feed, hence the first 64 of 65
    // characters.
    EXPECT_EQ(ZUNOSecurityPlainTextPasswordThisIsBad(), QString::fromLatin1(content.left(64)));
    EXPECT_FALSE(output.contains(QString::fromLatin1(content.left(64))));

    EXPECT_TRUE(security.storeUserCredential({"alice", "pw"}, "svc", &error));
    EXPECT_EQ(security.userCredentialForUsername("alice", "svc")->password(), "pw");
    EXPECT_TRUE(security.deleteUserCredentialForService("svc", "alice"));
    // Removing succeeds although only a key pair was made and no certificate was ever saved.
    EXPECT_TRUE(security.removeIdentity(&error));
    EXPECT_FALSE(security.verifySignature(QByteArray(256, 'x'), "data"));
}

TEST_F(SecurityFacadeTest, ALockedKeychainIsUnlockedAgainAndTheKeyIsDerivedOnlyThen)
{
    const QString path = keychainAt("login.keychain");
    ZUNOSecurity maker(path);
    ASSERT_TRUE(maker.generateKeyPair());
    // The keychain starts out locked, so the first call of the second object has to unlock it.
    ASSERT_TRUE(maker.keychain()->lock());

    ZUNOSecurity security(path);
    // The counter is read after the keychain was made, so that the derivations of its making are
    // left out.
    const quint64 before = P::Keychain::keyDerivationsForTesting();
    ZUNOError error;
    EXPECT_TRUE(security.storeUserCredential({"alice", "pw"}, "svc", &error));
    EXPECT_TRUE(security.userCredentialForUsername("alice", "svc", &error));
    // The keychain holds a key pair but no certificate, and a pair alone is no identity.
    EXPECT_FALSE(security.isIdentityPresent(&error));
    EXPECT_TRUE(security.removeIdentity(&error));
    // The store unlocks the keychain and derives the key; the three calls after it find the
    // keychain open. Four calls thus add one to the counter, and unlocking before each call would
    // have added more.
    EXPECT_EQ(P::Keychain::keyDerivationsForTesting(), before + 1);

    // After a new lock a plain read must unlock by itself, with one more derivation and no error
    // left over from the locked state.
    ASSERT_TRUE(security.keychain()->lock());
    error = ZUNOError();
    const auto credential = security.userCredentialForUsername("alice", "svc", &error);
    ASSERT_TRUE(credential);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(credential->password(), "pw");
    EXPECT_EQ(P::Keychain::keyDerivationsForTesting(), before + 2);
}

TEST_F(SecurityFacadeTest, TheSystemKeychainIsNeverCreatedOrUnlocked)
{
    ZUNOSecurity system(ZUNOSecuritySystemKeychainPath);
    const QString path = P::mapPath(ZUNOSecuritySystemKeychainPath);
    EXPECT_EQ(system.keychainPath(), path);
    ZUNOError error;
    // For the path of the system keychain a missing file stays missing: generating a key pair,
    // which makes the file elsewhere, fails here and makes no secret.
    EXPECT_FALSE(system.generateKeyPair(&error));
    EXPECT_EQ(error.code(), ZUNOSecurityErrorKeychainFileMissing);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(ZUNOSecurityKeychainSecret::path()));

    // A key-file keychain put there serves a root process as it is.
    ASSERT_TRUE(P::Keychain::openKeyFileStore(path)->addGenericPassword("svc", "bob", "kept").ok());
    // Read after the keychain was put in place, so the equal count further down speaks only of the
    // calls through the library.
    const quint64 before = P::Keychain::keyDerivationsForTesting();
    EXPECT_EQ(system.userCredentialForUsername("bob", "svc", &error)->password(), "kept");
    EXPECT_TRUE(system.storeUserCredential({"alice", "pw"}, "svc", &error));
    // Creation is refused for this path even when the file exists.
    EXPECT_FALSE(system.createKeychainFile(&error));
    EXPECT_EQ(P::Keychain::keyDerivationsForTesting(), before);
    EXPECT_FALSE(QFileInfo::exists(ZUNOSecurityKeychainSecret::path()));
}

TEST_F(SecurityFacadeTest, TheDeviceIdentityFromKeyPairToClientCertificate)
{
    ZUNOSecurity security(keychainAt("device.keychain"));
    ZUNOError error;
    const auto pair = security.generateKeyPair(&error);
    ASSERT_TRUE(pair);
    // The certificate is issued for the exported public key, so it matches the private key that
    // stays in the keychain. That match is what makes the two an identity once the certificate is
    // saved.
    const QByteArray certificateDer = s_certificates->certificateForKey(
        pair->exportPublicKey(), {{"OU", zuno::testing::DeviceCertificateUnit}, {"CN", "device-7"}});
    const auto certificate = ZUNOSecurityCertificate::certificateFromData(certificateDer);
    ASSERT_TRUE(certificate);
    EXPECT_FALSE(security.isIdentityPresent(&error));
    ASSERT_TRUE(security.saveIdentityCertificate(*certificate, &error));
    EXPECT_TRUE(security.isIdentityPresent(&error));
    EXPECT_TRUE(security.verifyIdentityForCertificate(*certificate));
    // This certificate belongs to another key, so the stored private key must not pass for its
    // partner.
    EXPECT_FALSE(security.verifyIdentityForCertificate(certificateOf(s_certificates->unrelated())));

    const QByteArray data("the data to sign");
    const QByteArray signature = security.signatureOfData(data, &error);
    // An RSA signature is as long as the modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(signature.size(), 256);
    // The check uses the key from the certificate and libcrypto alone, so a mistake made inside
    // the library cannot confirm itself.
    EXPECT_TRUE(verifies(signature, data, publicKeyOf(certificateDer).get()));
    EXPECT_FALSE(security.verifySignature(signature, data));

    // The delegate answers the request's call for a credential with the stored identity, which
    // takes the test from the keychain into a real TLS exchange.
    struct IdentityDelegate : ZUNOHTTPRequestDelegate {
        ZUNOSecurity *security = nullptr;
        std::optional<ZUNOURLCredential> credentialNeededForServerRequest(ZUNOHTTPRequest &,
                                                                          const QString &) override
        {
            return security->identityAsNSURLCredential();
        }
    } delegate;
    delegate.security = &security;
    zuno::testing::HttpTestServer server;
    server.enableTls(s_certificates->caSignedServer(), s_certificates->ca());
    server.setExchange("/mutual", zuno::testing::HttpTestServer::answer("mutual"));
    ZUNOHTTPRequest request(server.httpsUrl("/mutual"));
    // The server's certificate comes from a test CA that was not given trust here, so the request
    // has to accept it as it is.
    request.setAllowInvalidCert(true);
    request.setVrqAddressForCredential("vrq.example.org");
    request.setDelegate(&delegate);
    EXPECT_EQ(request.submitRequest().responseData(), "mutual");

    EXPECT_TRUE(security.removeIdentity(&error));
    EXPECT_FALSE(security.isIdentityPresent());
    EXPECT_FALSE(security.identityAsNSURLCredential());
    // Its certificate and private key went with it; the public key stays.
    EXPECT_FALSE(security.keychain()->allCertificates());
}

TEST_F(SecurityFacadeTest, ASecretFileThatIsNotExactlyRootsOwnIsRefused)
{
    const QString secretFile = ZUNOSecurityKeychainSecret::path();
    const auto write = [&](const QString &path, const QByteArray &content, int mode) {
        root.makePath(path.mid(root.path().size()));
        // Removing first matters between the cases: writing over the link of an earlier case would
        // change its target, and writing over a file of nobody would keep that owner.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
    };
    // The first three cases hold good content in a file of the wrong kind. The last two have the
    // right owner and mode with wrong content: mid(1) leaves 64 bytes, which fails the size check,
    // and the upper-case text has 65 bytes but fails at its first letter.
    const struct {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"readable by others", [&] { write(secretFile, kGoodSecret, 0644); }},
        {"owned by nobody",
         [&] {
             write(secretFile, kGoodSecret, 0600);
             ASSERT_EQ(::chown(QFile::encodeName(secretFile).constData(), zuno::testing::UnprivilegedId, 0),
                       0);
         }},
        {"a link to a good file",
         [&] {
             const QString target = root.path() + "/elsewhere/secret";
             write(target, kGoodSecret, 0600);
             // QFile::link does not replace an existing file, so the one from the case before has
             // to go.
             QFile::remove(secretFile);
             ASSERT_TRUE(QFile::link(target, secretFile));
         }},
        {"63 characters", [&] { write(secretFile, kGoodSecret.mid(1), 0600); }},
        {"upper case", [&] { write(secretFile, kGoodSecret.toUpper(), 0600); }},
    };
    int made = 0;
    for (const auto &c : cases) {
        c.prepare();
        // statOf does not follow links, so for the link case the link itself is compared and not
        // its target.
        const struct stat before = statOf(secretFile);
        const QByteArray content = zuno::testing::readFile(secretFile);
        // Each case gets a keychain path of its own, from 1 to 5, so a file made by one case could
        // not hide the failure of another.
        ZUNOSecurity security(keychainAt(QString::number(++made)));
        ZUNOError error;
        std::shared_ptr<ZUNOSecurityKeyPair> pair;
        const QString output = capturedStderr([&] { pair = security.generateKeyPair(&error); });
        EXPECT_FALSE(pair) << c.name;
        // A refused secret counts as no password at all, which is why this is the code of a
        // keychain that would have to ask the user.
        EXPECT_EQ(error.code(), P::errSecInteractionNotAllowed) << c.name;
        EXPECT_EQ(output.count("[ERROR]"), 1) << c.name << output.toStdString();
        EXPECT_FALSE(output.contains(QString::fromLatin1(kGoodSecret.left(64))));
        EXPECT_FALSE(error.localizedDescription().contains(QString::fromLatin1(kGoodSecret.left(64))));
        EXPECT_FALSE(security.keychainFileExists()) << c.name;
        const struct stat after = statOf(secretFile);
        // The refused file is neither replaced nor repaired: inode, mode, owner and content stay
        // as prepared.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
        EXPECT_EQ(zuno::testing::readFile(secretFile), content) << c.name;
    }
}

TEST_F(SecurityFacadeTest, AProcessThatIsNotRootHasNoSecretAndCreatesNothing)
{
    const QString home = prepareNobody();
    const QString secretFile = ZUNOSecurityKeychainSecret::path();
    // The part run as nobody reports through a number: 0 is success, and 1 to 3 name the step that
    // went wrong.
    const int answer = zuno::testing::runUnprivileged([&] {
        // The empty secret must arrive as a null text and not merely as an empty one.
        if (!ZUNOSecurityPlainTextPasswordThisIsBad().isNull())
            return 1;
        ZUNOSecurity security;
        ZUNOError error;
        if (security.generateKeyPair(&error) || error.code() != P::errSecInteractionNotAllowed)
            return 2;
        return security.keychainFileExists() ? 3 : 0;
    });
    EXPECT_EQ(answer, 0);
    // Looked at as root again, so a file that nobody could not see would still be found.
    EXPECT_FALSE(QFileInfo::exists(secretFile));
    EXPECT_FALSE(QFileInfo::exists(home + "/.local/share/zuno/keychains/login.keychain"));
}
