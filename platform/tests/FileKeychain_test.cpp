#include "platform/FileKeychain.h"
#include "testing/TempRoot.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zuno::platform;

namespace {

class FileKeychainTest : public zuno::testing::TempRootTest {
protected:
    QString storePath() const { return root.path() + "/keychains/login.keychain"; }

    KeychainItem add(FileKeychain &keychain, const QString &account, const QByteArray &secret)
    {
        EXPECT_TRUE(keychain.addGenericPassword("service", account, secret).ok());
        KeychainItem item;
        EXPECT_TRUE(keychain.findGenericPassword("service", account, &item).ok());
        return item;
    }
};

} // namespace

TEST_F(FileKeychainTest, ItemsPersistEncryptedInPrivateFiles)
{
    FileKeychain writer(storePath());
    const KeychainItem added = add(writer, "admin", "plain-secret-text");

    FileKeychain reader(storePath());
    KeychainItem item;
    ASSERT_TRUE(reader.copyContent(added.reference, &item).ok());
    EXPECT_EQ(item.service, "service");
    EXPECT_EQ(item.account, "admin");
    EXPECT_EQ(item.secret, "plain-secret-text");

    QFile store(storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray stored = store.readAll();
    EXPECT_FALSE(stored.contains("plain-secret-text"));
    EXPECT_FALSE(stored.contains("admin"));
    // Owner, group and others; the "user" bits repeat the owner's for our own files.
    const auto modeOf = [](const QString &path) { return int(QFile::permissions(path)) & 0xF0FF; };
    const int ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    EXPECT_EQ(modeOf(storePath()), ownerOnly);
    EXPECT_EQ(modeOf(storePath() + ".key"), ownerOnly);
    EXPECT_EQ(modeOf(root.path() + "/keychains"), ownerOnly | QFile::ExeOwner);
}

TEST_F(FileKeychainTest, DuplicatesAndUnknownReferencesAreRefused)
{
    FileKeychain keychain(storePath());
    KeychainItem item;
    EXPECT_EQ(keychain.findGenericPassword("service", {}, &item).status, errSecItemNotFound);
    const KeychainItem added = add(keychain, "admin", "one");
    EXPECT_EQ(keychain.addGenericPassword("service", "admin", "two").status, errSecDuplicateItem);
    EXPECT_EQ(keychain.modifySecret("no-such-item", "x").status, errSecItemNotFound);
    EXPECT_EQ(keychain.copyContent("no-such-item", &item).status, errSecItemNotFound);
    EXPECT_EQ(keychain.findGenericPassword("other", "admin", &item).status, errSecItemNotFound);

    ASSERT_TRUE(keychain.modifySecret(added.reference, "three").ok());
    ASSERT_TRUE(keychain.copyContent(added.reference, &item).ok());
    EXPECT_EQ(item.secret, "three");
}

TEST_F(FileKeychainTest, ADamagedOrForeignStoreIsNeverOverwritten)
{
    FileKeychain keychain(storePath());
    add(keychain, "admin", "one");
    QFile store(storePath());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray sealed = store.readAll();
    store.close();

    struct Case {
        const char *name;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"another key", [&] { root.writeFile("keychains/login.keychain.key", QByteArray(32, 'k')); }},
        {"no key", [&] { QFile::remove(storePath() + ".key"); }},
        {"flipped byte",
         [&] {
             QByteArray flipped = sealed;
             flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 1);
             root.writeFile("keychains/login.keychain", flipped);
         }},
    };
    for (const Case &c : cases) {
        const QByteArray key = [&] {
            QFile file(storePath() + ".key");
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        c.damage();
        QFile damaged(storePath());
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        const QByteArray before = damaged.readAll();
        KeychainItem item;
        const KeychainResult found = keychain.findGenericPassword("service", "admin", &item);
        EXPECT_EQ(found.status, errSecDecode) << c.name;
        EXPECT_FALSE(found.message.isEmpty()) << c.name;
        EXPECT_EQ(keychain.addGenericPassword("service", "new", "x").status, errSecDecode) << c.name;
        QFile after(storePath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before) << c.name;
        // Restore for the next case.
        root.writeFile("keychains/login.keychain", sealed);
        if (!key.isEmpty())
            root.writeFile("keychains/login.keychain.key", key);
    }
}
