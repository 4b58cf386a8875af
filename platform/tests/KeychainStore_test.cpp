/*
 * Exercises password keychains and key-file stores on real files in a temporary root: shared lock
 * state, queries and references, damaged files, concurrent writers, failed saves and size limits.
 * The fixture lowers the cost of key derivation for the suite and offers helpers to create, unlock
 * and query a keychain. Many tests also read or alter the file directly, or open a fresh handle,
 * to compare what is on disk with what the interface answers. The program doubles as its own
 * helper process, a role chosen by an environment variable before main runs.
 */
#include "platform/FileKeychain.h"
#include "platform/KeychainStore.h"
#include "testing/ChildLines.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/TestCertificates.h"
#include "testing/Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace zuno::platform;
namespace Q = zuno::platform::KeychainQuery;
using zuno::testing::readFile;

namespace {

// Must stay above kRanAsHelper, whose initialiser uses it: the globals of one file are initialised
// from top to bottom.
const QString kKeychainPassword = QStringLiteral("correct horse");
// Names the keychain a helper process adds its items to; see the two-process test.
const char kHelperVariable[] = "ZUNO_KEYCHAIN_STORE_HELPER";
// Added by each helper, so two of them leave 100 items.
constexpr int kHelperItems = 50;
// An exponent: 10 means N = 2^10 = 1024 where the default is 2^15, which cuts the work of each
// derivation to a thirty-second.
constexpr int kCheapCost = 10;

// Started as a helper (the two-process test runs this program twice), the program adds its
// items to the keychain and ends before any test runs.
[[maybe_unused]] const bool kRanAsHelper = [] {
    // Without the variable this is an ordinary test run, and initialisation goes on.
    const QString path = qEnvironmentVariable(kHelperVariable);
    if (path.isEmpty())
        return false;
    const auto keychain = Keychain::open(path);
    const SecretBytes password = SecretBytes::fromText(kKeychainPassword);
    bool ok = keychain->unlock(&password).ok();
    // The process id and the index make each account unique across both helpers, so no add is
    // refused as a duplicate. The first failure ends the loop and shows in the exit status; _exit
    // then leaves at once, without running tests or static destructors.
    for (int i = 0; ok && i < kHelperItems; ++i)
        ok =
            keychain->addGenericPassword("two-processes", QStringLiteral("%1-%2").arg(::getpid()).arg(i), "x")
                .ok();
    ::_exit(ok ? 0 : 1);
}();

class KeychainStoreTest : public zuno::testing::TempRootTest {
protected:
    // The setting matters only when a keychain is created, since the file records its own cost. It
    // is put back after the last test so that other suites in the same process get the default.
    static void SetUpTestSuite() { Keychain::setNewKeychainCostForTesting(kCheapCost); }
    static void TearDownTestSuite()
    {
        Keychain::setNewKeychainCostForTesting(Keychain::kDefaultKeychainCost);
    }

    // Only builds the path and creates nothing, so a test can also use it for a keychain that does
    // not exist.
    QString pathOf(const QString &name = QStringLiteral("test.keychain")) const
    {
        return root.path() + "/keychains/" + name;
    }

    // A failure is reported here with the keychain's own message but does not end the test, so
    // callers assert the returned pointer before they use it.
    std::shared_ptr<Keychain> create(const QString &name = QStringLiteral("test.keychain"),
                                     const QString &password = kKeychainPassword)
    {
        KeychainResult result;
        auto keychain = Keychain::create(pathOf(name), SecretBytes::fromText(password), {}, &result);
        EXPECT_TRUE(keychain && result.ok()) << result.message.toStdString();
        return keychain;
    }

    // The password goes by pointer because null has a meaning of its own, that none was given, and
    // gets a different status from a wrong one.
    static KeychainResult unlock(Keychain &keychain, const QString &password)
    {
        const SecretBytes bytes = SecretBytes::fromText(password);
        return keychain.unlock(&bytes);
    }

    // The word is a set of bits. Tests of the lock state alone mask KeychainUnlocked, because the
    // readable and writable bits can be set beside it.
    static quint32 statusOf(Keychain &keychain)
    {
        quint32 word = 0;
        EXPECT_TRUE(keychain.status(&word).ok());
        return word;
    }

    // Asks for references, not secrets, which is enough to count items. Even this needs an
    // unlocked keychain.
    static QVariantMap allPasswords()
    {
        return {{Q::Class, Q::ClassGenericPassword}, {Q::MatchLimit, Q::MatchLimitAll}, {Q::ReturnRef, true}};
    }
};

} // namespace

TEST_F(KeychainStoreTest, LockStateIsThePasswordsAndEveryHandleSharesIt)
{
    // Opening gives a handle even where there is no file; the calls made on the handle report that
    // the keychain is missing.
    const auto missing = Keychain::open(pathOf());
    quint32 word = 0;
    EXPECT_EQ(missing->status(&word).status, errSecNoSuchKeychain);
    EXPECT_EQ(unlock(*missing, kKeychainPassword).status, errSecNoSuchKeychain);

    const auto keychain = create();
    ASSERT_TRUE(keychain);
    EXPECT_EQ(zuno::testing::modeOf(pathOf()), 0600u);
    EXPECT_EQ(statusOf(*keychain), KeychainUnlocked | KeychainReadable | KeychainWritable);
    // Called directly because the fixture's create expects success. The existing keychain must
    // survive the refusal, which the add below relies on.
    KeychainResult duplicate;
    EXPECT_FALSE(Keychain::create(pathOf(), SecretBytes::fromText("other"), {}, &duplicate));
    EXPECT_EQ(duplicate.status, errSecDuplicateKeychain);
    ASSERT_TRUE(keychain->addGenericPassword("service", "admin", "secret").ok());

    // This handle is never given the password before the lock, so the unlocked bit it reports can
    // only come from the state it shares with the first.
    const auto second = Keychain::open(pathOf());
    EXPECT_TRUE(statusOf(*second) & KeychainUnlocked) << "the first handle's unlock holds for the second";
    ASSERT_TRUE(keychain->lock().ok());
    EXPECT_FALSE(statusOf(*second) & KeychainUnlocked);
    QVariant found;
    // A locked keychain refuses the query outright, so a caller cannot mistake it for one without
    // matches.
    EXPECT_EQ(second->copyMatching(allPasswords(), &found).status, errSecInteractionNotAllowed);
    EXPECT_FALSE(found.isValid());

    // Neither a wrong password nor a missing one changes the lock state, and the first handle is
    // asked to confirm it.
    EXPECT_EQ(unlock(*second, "wrong horse").status, errSecAuthFailed);
    EXPECT_EQ(second->unlock(nullptr).status, errSecInteractionNotAllowed);
    EXPECT_FALSE(statusOf(*keychain) & KeychainUnlocked);
    ASSERT_TRUE(unlock(*second, kKeychainPassword).ok());
    // Taken after the unlock, which has to derive a key itself. Any derivation by the status call,
    // the add or the query below would raise the count.
    const quint64 derivations = Keychain::keyDerivationsForTesting();
    EXPECT_TRUE(statusOf(*keychain) & KeychainUnlocked);
    ASSERT_TRUE(keychain->addGenericPassword("service", "other", "x").ok());
    ASSERT_TRUE(keychain->copyMatching(allPasswords(), &found).ok());
    EXPECT_EQ(found.toList().size(), 2);
    EXPECT_EQ(Keychain::keyDerivationsForTesting(), derivations) << "the held key serves reads and changes";

    // The key is still held in memory, yet it must not stand in for the file: each call reports
    // the keychain missing, and the add does not quietly create a new one.
    ASSERT_TRUE(QFile::remove(pathOf()));
    EXPECT_EQ(keychain->status(&word).status, errSecNoSuchKeychain);
    EXPECT_EQ(keychain->copyMatching(allPasswords(), &found).status, errSecNoSuchKeychain);
    EXPECT_EQ(keychain->addGenericPassword("service", "third", "x").status, errSecNoSuchKeychain);
    EXPECT_FALSE(QFile::exists(pathOf()));
}

TEST_F(KeychainStoreTest, APasswordUnlocksByAllItsBytes)
{
    const struct {
        const char *name;
        QString password;
        QString stripped; // what an ASCII conversion would leave
    } cases[] = {
        {"ASCII", "plain password", ""},
        {"accents", QStringLiteral("pässwörd"), "psswrd"},
        {"emoji", QStringLiteral("key \U0001F511 here"), "key  here"},
    };
    // Each case needs a file of its own, because create refuses a path already in use.
    int n = 0;
    for (const auto &c : cases) {
        const auto keychain = create(QStringLiteral("k%1.keychain").arg(n++), c.password);
        ASSERT_TRUE(keychain) << c.name;
        // A new keychain starts unlocked, so it is locked first; otherwise the unlocked bit at the
        // end would prove nothing.
        ASSERT_TRUE(keychain->lock().ok()) << c.name;
        // Tried only where the case gives a stripped form. If characters outside ASCII were
        // dropped before the key is derived, "psswrd" would open a keychain made with "pässwörd".
        if (!c.stripped.isEmpty()) {
            EXPECT_EQ(unlock(*keychain, c.stripped).status, errSecAuthFailed) << c.name;
        }
        EXPECT_TRUE(unlock(*keychain, c.password).ok()) << c.name;
        EXPECT_TRUE(statusOf(*keychain) & KeychainUnlocked) << c.name;
    }
}

TEST_F(KeychainStoreTest, AKeychainOfTheDefaultCostUnlocks)
{
    // The default cost is in force for this one creation only. It is lowered again before the
    // assertion, so a failure here does not slow the tests that follow.
    Keychain::setNewKeychainCostForTesting(Keychain::kDefaultKeychainCost);
    const auto keychain = create();
    Keychain::setNewKeychainCostForTesting(kCheapCost);
    ASSERT_TRUE(keychain);
    // Eight bytes of magic are followed by ten of parameters: two single bytes, the second 0x0f =
    // 15 for N = 2^15 = 32768, then r and p as big-endian numbers of four bytes each.
    const QByteArray header = readFile(pathOf()).left(18);
    EXPECT_EQ(header.left(8), "ZUNOKC02");
    EXPECT_EQ(header.mid(8), QByteArray::fromHex("010f00000008"
                                                 "00000001"))
        << "scrypt, N = 2^15, r = 8, p = 1";
    // The setting is the cheap one again by now, so this unlock succeeds only if the cost is taken
    // from the file.
    ASSERT_TRUE(keychain->lock().ok());
    EXPECT_TRUE(unlock(*keychain, kKeychainPassword).ok());
}

TEST_F(KeychainStoreTest, AStoreOfTheKeyFileVersionReadsAndChangesAsBefore)
{
    // Written by FileKeychain before keychains had passwords.
    const QString path = pathOf("login.keychain");
    // The test works on copies of the store and its key, because the changes below would otherwise
    // alter the fixtures.
    for (const QString suffix : {"", ".key"}) {
        root.writeFile("keychains/login.keychain" + suffix,
                       readFile(QStringLiteral(ZUNO_FIXTURES "/keychain-v1/login.keychain") + suffix));
        ASSERT_TRUE(QFile::setPermissions(path + suffix, QFile::ReadOwner | QFile::WriteOwner));
    }
    const QByteArray key = readFile(path + ".key");
    const QString service = QStringLiteral("com.zunosoftware.tests.v1");
    FileKeychain store(path);
    KeychainItem item;
    // Finding an item gives its reference, and the secret is fetched with that in a second call.
    // Both the accented account and the UTF-8 bytes of the secret must come through unchanged.
    ASSERT_TRUE(store.findGenericPassword(service, QStringLiteral("pässwörd-user"), &item).ok());
    ASSERT_TRUE(store.copyContent(item.reference, &item).ok());
    EXPECT_EQ(item.secret, QByteArray("second\xe2\x9c\x93"));
    // A null account matches any, so the answer is the first item of the service. Its reference is
    // the one used from here on.
    ASSERT_TRUE(store.findGenericPassword(service, {}, &item).ok());
    EXPECT_EQ(item.account, "admin") << "the first item";
    ASSERT_TRUE(store.modifySecret(item.reference, "changed").ok());
    ASSERT_TRUE(store.addGenericPassword(service, "third", "added").ok());

    // Changes are saved in the format the file already had: it is not converted to the newer one,
    // and its key is not replaced.
    EXPECT_TRUE(readFile(path).startsWith("ZUNOKC01"));
    EXPECT_EQ(readFile(path + ".key"), key);
    // The keychain store reads it too: unlocked while its key can be read.
    const auto keychain = Keychain::open(path);
    EXPECT_EQ(statusOf(*keychain), KeychainUnlocked | KeychainReadable | KeychainWritable);
    // The reference was obtained through FileKeychain and works here too, so it is tied to the
    // stored item and not to the object that found it.
    ASSERT_TRUE(keychain->copyContent(item.reference, &item).ok());
    EXPECT_EQ(item.secret, "changed");
    QVariant all;
    ASSERT_TRUE(keychain->copyMatching(allPasswords(), &all).ok());
    // The two items of the fixture and the one added; changing a secret adds none.
    EXPECT_EQ(all.toList().size(), 3);
}

TEST_F(KeychainStoreTest, ADamagedKeychainIsRefusedAndLeftAsItIs)
{
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(keychain->addGenericPassword("service", "admin", "secret").ok());
    const QByteArray sealed = readFile(pathOf());
    // Flips the lowest bit of one byte in a fresh copy, so each case differs from the good file in
    // a single place. At the cost byte this turns 10 into 11, still a plausible cost, so a range
    // check alone would not catch it.
    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = sealed;
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    // Byte 9 holds the exponent of N. With r = 8, scrypt at N = 2^30 needs 128 * 8 * 2^30 bytes,
    // or 1 TiB, so the header has to be refused before any key is derived from it.
    QByteArray hugeCost = sealed;
    hugeCost[9] = char(30);
    const struct {
        const char *name;
        QByteArray damaged;
    } cases[] = {
        {"magic", flipped(0)},
        {"cost", flipped(9)},
        {"salt", flipped(20)},
        {"check value", flipped(40)},
        {"nonce", flipped(70)},
        {"ciphertext", flipped(sealed.size() / 2)},
        {"tag", flipped(sealed.size() - 1)},
        {"truncated", sealed.left(sealed.size() - 1)},
        {"cut in the header", sealed.left(30)},
        {"N = 2^30", hugeCost},
    };
    for (const auto &c : cases) {
        root.writeFile("keychains/test.keychain", c.damaged);
        // A handle of its own: in-place damage is outside the writers' protocol, and a handle
        // that read the file before may miss a change of the same size within one tick.
        const auto reader = Keychain::open(pathOf());
        QVariant found;
        EXPECT_EQ(reader->copyMatching(allPasswords(), &found).status, errSecInvalidKeychain) << c.name;
        EXPECT_FALSE(found.isValid()) << c.name;
        // A change has to read the file before it can write it, and must stop there: saving over a
        // damaged file would destroy what might still be recovered.
        EXPECT_EQ(reader->addGenericPassword("service", "new", "x").status, errSecInvalidKeychain) << c.name;
        EXPECT_EQ(readFile(pathOf()), c.damaged) << c.name;
        root.writeFile("keychains/test.keychain", sealed);
    }
    // No password is given again: the refusals did not drop the key held since the keychain was
    // created.
    QVariant found;
    EXPECT_TRUE(Keychain::open(pathOf())->copyMatching(allPasswords(), &found).ok()) << "the restored file";
}

TEST_F(KeychainStoreTest, GenericPasswordsAndTheirReferences)
{
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(keychain
                    ->addItem({{Q::Class, Q::ClassGenericPassword},
                               {Q::Service, "svc"},
                               {Q::Account, "alice"},
                               {Q::Label, "Alice's"},
                               {Q::ValueData, QByteArray("a-secret")}})
                    .ok());
    ASSERT_TRUE(keychain->addGenericPassword("svc", "bob", "b-secret").ok());
    // Service and account together identify an item, so a different secret does not make this a
    // new one.
    EXPECT_EQ(keychain->addGenericPassword("svc", "bob", "again").status, errSecDuplicateItem);

    KeychainItem item;
    EXPECT_EQ(keychain->findGenericPassword("svc", "carol", &item).status, errSecItemNotFound);
    EXPECT_EQ(keychain->findGenericPassword("other", {}, &item).status, errSecItemNotFound);
    ASSERT_TRUE(keychain->findGenericPassword("svc", {}, &item).ok());
    EXPECT_EQ(item.account, "alice") << "the first";
    // Copied out because item is overwritten by the next search.
    const QByteArray alice = item.reference;
    ASSERT_TRUE(keychain->findGenericPassword("svc", "bob", &item).ok());
    const QByteArray bob = item.reference;

    ASSERT_TRUE(keychain->modifySecret(alice, "new-secret").ok());
    QVariant attributes;
    ASSERT_TRUE(keychain
                    ->copyMatching({{Q::Class, Q::ClassGenericPassword},
                                    {Q::Account, "alice"},
                                    {Q::ReturnAttributes, true},
                                    {Q::ReturnData, true}},
                                   &attributes)
                    .ok());
    EXPECT_EQ(attributes.toMap().value(Q::ValueData).toByteArray(), "new-secret");
    EXPECT_EQ(attributes.toMap().value(Q::Label).toString(), "Alice's") << "the attributes stay";

    ASSERT_TRUE(keychain->deleteItem(bob).ok());
    // A reference to a deleted item gets a status of its own, whether it is used directly or
    // inside a query. A search that matches nothing answers errSecItemNotFound instead.
    EXPECT_EQ(keychain->copyContent(bob, &item).status, errSecInvalidItemRef);
    EXPECT_EQ(keychain->modifySecret(bob, "x").status, errSecInvalidItemRef);
    EXPECT_EQ(keychain
                  ->deleteMatching({{Q::Class, Q::ClassGenericPassword},
                                    {Q::ValueRef, QVariant::fromValue(KeychainItem{bob, {}, {}, {}})}})
                  .status,
              errSecInvalidItemRef);

    // One match: one value, or a list of one when all are asked for.
    const QVariantMap query{{Q::Class, Q::ClassGenericPassword}, {Q::Service, "svc"}, {Q::ReturnRef, true}};
    QVariant one;
    ASSERT_TRUE(keychain->copyMatching(query, &one).ok());
    EXPECT_EQ(one.value<KeychainItem>().reference, alice);
    QVariantMap everything = query;
    everything.insert(Q::MatchLimit, Q::MatchLimitAll);
    ASSERT_TRUE(keychain->copyMatching(everything, &one).ok());
    ASSERT_EQ(one.toList().size(), 1);
    EXPECT_EQ(one.toList().first().value<KeychainItem>().account, "alice");

    // Each query is refused as a whole. Were the part that is not understood merely ignored, the
    // search would widen: without "svc_name" the first one would match Alice's item.
    const struct {
        const char *name;
        QVariantMap query;
    } invalid[] = {
        {"unknown key", {{Q::Class, Q::ClassGenericPassword}, {"svc_name", "svc"}}},
        {"no class", {{Q::Service, "svc"}}},
        {"another keychain",
         {{Q::Class, Q::ClassGenericPassword}, {Q::MatchSearchList, QStringList{"/nowhere"}}}},
        {"unknown limit", {{Q::Class, Q::ClassGenericPassword}, {Q::MatchLimit, "m_LimitSome"}}},
    };
    for (const auto &c : invalid)
        EXPECT_EQ(keychain->copyMatching(c.query, &one).status, errSecParam) << c.name;
}

TEST_F(KeychainStoreTest, KeysCertificatesAndTheIdentityTheyMake)
{
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    SecurityKey publicKey;
    SecurityKey privateKey;
    KeyPairRequest request;
    request.privateLabel = "Private key";
    request.publicLabel = "Public key";
    request.access = KeychainAccess::onlyRoot();
    // One call stores both halves in the keychain, as the query below shows, and also hands them
    // back for later comparison.
    const KeychainResult generated = keychain->generateKeyPair(request, &publicKey, &privateKey);
    ASSERT_TRUE(generated.ok()) << generated.status << " " << generated.message.toStdString();
    EXPECT_EQ(privateKey.label(), "Private key");
    EXPECT_EQ(publicKey.bits(), 2048);

    QVariant keys;
    ASSERT_TRUE(
        keychain
            ->copyMatching(
                {{Q::Class, Q::ClassKey}, {Q::MatchLimit, Q::MatchLimitAll}, {Q::ReturnAttributes, true}},
                &keys)
            .ok());
    ASSERT_EQ(keys.toList().size(), 2);
    // The two halves may come in either order, so the class attribute tells them apart. Both carry
    // the application label of the public key, and the access rule must survive being stored as a
    // property list.
    for (const QVariant &stored : keys.toList()) {
        const QVariantMap attributes = stored.toMap();
        const bool isPrivate = attributes.value("kcls").toInt() == int(KeyClass::Private);
        EXPECT_EQ(attributes.value(Q::Label).toString(), isPrivate ? "Private key" : "Public key");
        EXPECT_EQ(attributes.value("klbl").toByteArray(), publicKey.applicationLabel());
        EXPECT_EQ(attributes.value("type").toString(), "RSA");
        EXPECT_EQ(KeychainAccess::fromPropertyList(attributes.value("access")), KeychainAccess::onlyRoot());
    }
    QVariant data;
    // The label picks out the private key, so the query does find an item; what is refused is
    // handing out its data in the clear.
    EXPECT_EQ(
        keychain
            ->copyMatching({{Q::Class, Q::ClassKey}, {Q::Label, "Private key"}, {Q::ReturnData, true}}, &data)
            .status,
        errSecUnsupportedFormat)
        << "a private key leaves only encrypted";

    const QVariantMap identities{
        {Q::Class, Q::ClassIdentity}, {Q::MatchLimit, Q::MatchLimitAll}, {Q::ReturnRef, true}};
    QVariant found;
    // A key pair alone makes no identity, and asking for all matches still answers with a status
    // when there are none, not with an empty list.
    EXPECT_EQ(keychain->copyMatching(identities, &found).status, errSecItemNotFound);
    const zuno::testing::TestCertificates certificates;
    QByteArray publicDer;
    ASSERT_TRUE(publicKey.exportKey(KeyExportOpenSsl, nullptr, &publicDer).ok());
    // Issued for the public key just generated, which ties it to the stored private key. The other
    // certificate belongs to a key this keychain does not hold and must not form an identity.
    const Certificate device =
        Certificate::fromDer(certificates.certificateForKey(publicDer, {{"CN", "device"}}));
    const Certificate other = Certificate::fromDer(certificates.unrelated().certificate.toDer());
    for (const Certificate &certificate : {device, other})
        ASSERT_TRUE(
            keychain
                ->addItem({{Q::Class, Q::ClassCertificate}, {Q::ValueRef, QVariant::fromValue(certificate)}})
                .ok());
    // Given as DER data this time instead of a reference; the same certificate counts as a
    // duplicate either way.
    EXPECT_EQ(keychain->addItem({{Q::Class, Q::ClassCertificate}, {Q::ValueData, device.der()}}).status,
              errSecDuplicateItem);

    ASSERT_TRUE(keychain->copyMatching(identities, &found).ok());
    ASSERT_EQ(found.toList().size(), 1) << "only the certificate of the key makes one";
    const Identity identity = found.toList().first().value<Identity>();
    EXPECT_EQ(identity.certificate(), device);
    // Equal references show that the identity leads to the stored private key and not to a copy of
    // it.
    EXPECT_EQ(identity.privateKey().itemReference(), privateKey.itemReference());
    EXPECT_EQ(identity.certificate().commonName(), "device");

    // Deleting an identity removes its certificate and its private key. The public key and the
    // unrelated certificate are no part of it and stay.
    ASSERT_TRUE(
        keychain->deleteMatching({{Q::Class, Q::ClassIdentity}, {Q::ValueRef, QVariant::fromValue(identity)}})
            .ok());
    ASSERT_TRUE(
        keychain
            ->copyMatching({{Q::Class, Q::ClassKey}, {Q::MatchLimit, Q::MatchLimitAll}, {Q::ReturnRef, true}},
                           &keys)
            .ok());
    ASSERT_EQ(keys.toList().size(), 1) << "the identity's private key went with it";
    EXPECT_EQ(keys.toList().first().value<SecurityKey>().keyClass(), KeyClass::Public);
    // Without a limit the answer is a single value. The device certificate was added first, so
    // getting the other one shows that it is gone.
    ASSERT_TRUE(keychain->copyMatching({{Q::Class, Q::ClassCertificate}, {Q::ReturnRef, true}}, &found).ok());
    EXPECT_EQ(found.value<Certificate>(), other);
}

TEST_F(KeychainStoreTest, TwoProcessesAddingAtOnceLoseNothing)
{
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    std::unique_ptr<zuno::testing::ChildLines> helpers[2];
    {
        // The helpers inherit the variable as they start. The block ends the life of this object
        // once both are running, so the variable is not meant for later children.
        zuno::testing::ScopedEnvironment environment;
        environment.set(kHelperVariable, QFile::encodeName(pathOf()));
        for (auto &helper : helpers) {
            helper = std::make_unique<zuno::testing::ChildLines>(QCoreApplication::applicationFilePath(),
                                                                 QStringList());
            ASSERT_TRUE(helper->isStarted());
        }
    }
    // Both were started before the first wait, so their changes can overlap. Status 0 means that
    // the unlock and all 50 adds of a helper succeeded.
    for (auto &helper : helpers)
        EXPECT_EQ(helper->waitForExit(std::chrono::seconds(60)), 0);
    QVariant all;
    // This handle was opened before the helpers wrote and added nothing itself, so it must read
    // the file anew to see all 100 items.
    ASSERT_TRUE(keychain->copyMatching(allPasswords(), &all).ok());
    EXPECT_EQ(all.toList().size(), 2 * kHelperItems);
}

TEST_F(KeychainStoreTest, AFailedSaveLeavesTheFileAndASaveKeepsOwnerAndMode)
{
    ZUNO_SKIP_UNLESS_ROOT("the file is given to another user");
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    const QByteArray name = QFile::encodeName(pathOf());
    // Owner and mode are both made to differ from what create gives, so a save that put a new file
    // in place without carrying them over would show.
    ASSERT_EQ(::chown(name.constData(), zuno::testing::UnprivilegedId, zuno::testing::UnprivilegedId), 0);
    ASSERT_EQ(::chmod(name.constData(), 0640), 0);
    ASSERT_TRUE(keychain->addGenericPassword("service", "admin", "secret").ok());
    struct stat st {};
    ASSERT_EQ(::stat(name.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(zuno::testing::UnprivilegedId));
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // As nobody, in a folder of nobody's, whose keychain and then the folder nobody makes
    // read-only.
    const QString folder = root.path() + "/nobody";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The other user must be able to pass through the temporary root to reach the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), zuno::testing::UnprivilegedId,
                      zuno::testing::UnprivilegedId),
              0);
    // Run as another user because root is not held back by permission bits. The result tells where
    // it failed: 1 for the setup, 2 for the read-only file, 3 for the read-only folder, 4 for
    // changed contents.
    const int status = zuno::testing::runUnprivileged([&] {
        const QString path = folder + "/nobody.keychain";
        const auto own = Keychain::create(path, SecretBytes::fromText(kKeychainPassword), {});
        if (!own || !own->addGenericPassword("service", "admin", "secret").ok())
            return 1;
        const QByteArray before = readFile(path);
        // The file read-only, then the folder.
        const std::pair<QString, mode_t> locked[] = {{path, 0400}, {folder, 0500}};
        int step = 2;
        for (const auto &[item, mode] : locked) {
            if (::chmod(QFile::encodeName(item).constData(), mode) != 0 ||
                own->addGenericPassword("service", "other", "x").status != errSecReadOnly)
                return step;
            ++step;
        }
        return readFile(path) == before ? 0 : step;
    });
    EXPECT_EQ(status, 0);
}

// What lies in the place of a keychain file or of its key and is no regular file, or is too
// large to be a keychain, answers the damaged-file status at once, to a read and to a change,
// and is left as it is: a FIFO that no writer opens, a link to a good copy, a folder, a sparse
// file of 40 GiB that begins as the file did.
TEST_F(KeychainStoreTest, WhatIsNoKeychainFileAnswersDamagedAtOnceAndStays)
{
    const auto keychain = create();
    ASSERT_TRUE(keychain);
    ASSERT_TRUE(keychain->addGenericPassword("service", "admin", "secret").ok());
    const QString store = pathOf("login.keychain");
    ASSERT_TRUE(FileKeychain(store).addGenericPassword("service", "admin", "secret").ok());

    // Each function opens its own handle, so nothing an earlier one had read can answer in place
    // of the file. The two formats report damage with different statuses, and a bad key file
    // counts as damage to its store.
    const struct {
        const char *name;
        QString path;
        int status;
        std::function<KeychainResult()> read;
        std::function<KeychainResult()> change;
    } targets[] = {
        {"password keychain", pathOf(), errSecInvalidKeychain,
         [&] {
             QVariant found;
             return Keychain::open(pathOf())->copyMatching(allPasswords(), &found);
         },
         [&] { return Keychain::open(pathOf())->addGenericPassword("service", "new", "x"); }},
        {"key-file store", store, errSecDecode,
         [&] {
             KeychainItem item;
             return FileKeychain(store).findGenericPassword("service", "admin", &item);
         },
         [&] { return FileKeychain(store).addGenericPassword("service", "new", "x"); }},
        {"key of the key-file store", store + ".key", errSecDecode,
         [&] {
             KeychainItem item;
             return FileKeychain(store).findGenericPassword("service", "admin", &item);
         },
         [&] { return FileKeychain(store).addGenericPassword("service", "new", "x"); }},
    };
    // Each maker finds the path free and gets the good contents, so that a link or an oversized
    // file can look right at first sight.
    const struct {
        const char *name;
        std::function<bool(const QString &path, const QByteArray &good)> make;
    } kinds[] = {
        {"FIFO", [](const QString &path,
                    const QByteArray &) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"link",
         [&](const QString &path, const QByteArray &good) {
             // The copy is valid, so following the link would succeed; the refusal has to come
             // from the path being a link.
             const QString copy = root.writeFile("copies/" + QFileInfo(path).fileName(), good);
             return QFile::link(copy, path);
         }},
        {"folder", [](const QString &path, const QByteArray &) { return QDir().mkdir(path); }},
        {"40 GiB",
         [&](const QString &path, const QByteArray &good) {
             // Truncating upwards adds a hole that takes up next to no disk space. The file starts
             // with valid contents, so its size is what must give it away before it is read into
             // memory.
             root.writeFile(QDir(root.path()).relativeFilePath(path), good);
             return ::truncate(QFile::encodeName(path).constData(), off_t(40) << 30) == 0;
         }},
    };
    // Looks at the item itself without following a link. An unchanged type and size show that it
    // was not replaced; a path with nothing there gives two zeros.
    const auto kindOf = [](const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0
                   ? std::pair(st.st_mode & S_IFMT, st.st_size)
                   : std::pair(mode_t(0), off_t(0));
    };
    for (const auto &target : targets) {
        const QByteArray good = readFile(target.path);
        for (const auto &kind : kinds) {
            SCOPED_TRACE(std::string(target.name) + " as a " + kind.name);
            ASSERT_TRUE(QFile::remove(target.path));
            ASSERT_TRUE(kind.make(target.path, good));
            const auto made = kindOf(target.path);
            EXPECT_EQ(target.read().status, target.status);
            EXPECT_EQ(target.change().status, target.status);
            EXPECT_EQ(kindOf(target.path), made);
            // QFile::remove does not take away a folder, so rmdir does, and it fails if anything
            // was left inside.
            if (!QFile::remove(target.path)) {
                ASSERT_TRUE(QDir().rmdir(target.path));
            }
            // Put back after each kind, because the store and its key are needed together and the
            // next case spoils just one of them.
            root.writeFile(QDir(root.path()).relativeFilePath(target.path), good);
        }
        EXPECT_TRUE(target.read().ok()) << target.name << " restored";
    }
}

// A change after which the file would be too large to read again is refused, and the file
// stays as it was.
TEST_F(KeychainStoreTest, AChangeBeyondTheLargestKeychainIsRefused)
{
    const QString store = pathOf("login.keychain");
    FileKeychain keychain(store);
    ASSERT_TRUE(keychain.addGenericPassword("service", "admin", "secret").ok());
    const QByteArray before = readFile(store);
    // The secret alone is 64 * 2^20 = 67108864 bytes, the full 64 MiB, so whatever the file holds
    // besides takes it over the limit.
    const KeychainResult added = keychain.addGenericPassword("service", "large", QByteArray(64 << 20, 'x'));
    EXPECT_EQ(added.status, errSecParam);
    EXPECT_TRUE(added.message.contains("would be larger than 64 MiB")) << added.message.toStdString();
    // Compared inside EXPECT_TRUE so that a failure does not print the contents, which could then
    // be over 64 MiB.
    EXPECT_TRUE(readFile(store) == before) << "the file changed";
    KeychainItem item;
    // The same object still finds the first item, so the refused change has not spoiled its view
    // of the store.
    EXPECT_TRUE(keychain.findGenericPassword("service", "admin", &item).ok());
}
