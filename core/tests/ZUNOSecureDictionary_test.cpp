#include "core/ZUNOCredentialStorage.h"
#include "core/ZUNOEncryptionUtility.h"
#include "core/ZUNOErrors.h"
#include "core/ZUNOSecureDictionary.h"
#include "platform/PropertyList.h"
#include "platform/ZUNOException.h"
#include "testing/TempRoot.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::ZUNOError;
using zuno::ZUNOException;

namespace {

// The reason of the exception that setObject raises, or "" when it raises none.
QString reasonOfSetObject(ZUNOSecureDictionary &dictionary, const QVariant &value, const QString &key)
{
    try {
        dictionary.setObject(value, key);
    } catch (const ZUNOException &exception) {
        EXPECT_EQ(exception.name(), NSInternalInconsistencyException);
        return exception.reason();
    }
    return QString();
}

} // namespace

TEST(ZUNOSecureDictionary, TextAndDataRoundTripEncrypted)
{
    ZUNOSecureDictionary dictionary;
    const QString text = QStringLiteral("pässwörd ✓");
    const QByteArray data("\x00\x01\xff binary", 10);
    dictionary.setObject(text, "text");
    dictionary.setObject(data, "data");
    dictionary.setObject(QString(""), "empty");
    EXPECT_EQ(dictionary.objectForKey("text"), text.toUtf8());
    EXPECT_EQ(dictionary.objectForKey("data"), data);
    EXPECT_TRUE(dictionary.objectForKey("empty").isEmpty());
    EXPECT_FALSE(dictionary.objectForKey("empty").isNull()) << "present but empty is not absent";
    EXPECT_TRUE(dictionary.objectForKey("missing").isNull());

    const QVariantMap stored = dictionary.dictionary();
    EXPECT_FALSE(stored.value("text").toByteArray().contains(text.toUtf8()));
    EXPECT_FALSE(dictionary.description().contains(QString::fromLatin1(data.toHex())));
    EXPECT_EQ(dictionary.insecureDictionary(),
              (QVariantMap{{"text", text.toUtf8()}, {"data", data}, {"empty", QByteArray("")}}));

    const ZUNOSecureDictionary fromMap(QVariantMap{{"a", "1"}, {"b", QByteArray("2")}});
    EXPECT_EQ(fromMap.objectForKey("a"), "1");
    EXPECT_EQ(fromMap.objectForKey("b"), "2");
}

TEST(ZUNOSecureDictionary, SameTextGivesDifferentCiphertexts)
{
    ZUNOSecureDictionary first;
    ZUNOSecureDictionary second;
    first.setObject(QString("same"), "k");
    second.setObject(QString("same"), "k");
    EXPECT_NE(first.keyphrase(), second.keyphrase());
    EXPECT_NE(first.dictionary().value("k"), second.dictionary().value("k"));
    // The random IV also separates two values under one phrase.
    first.setObject(QString("same"), "k2");
    EXPECT_NE(first.dictionary().value("k"), first.dictionary().value("k2"));
}

TEST(ZUNOSecureDictionary, ReservedKeyAndOtherTypesRaise)
{
    ZUNOSecureDictionary dictionary;
    const QString reserved =
        QStringLiteral("The key \"ZUNOSOFTWARE_ZUONSECURESTORAGE_KEYDATA\" is reserved for use by "
                       "ZUNOSecureStorage. Overwriting this key will destroy this object.");
    EXPECT_EQ(reasonOfSetObject(dictionary, QString("x"), ZUNOSecureStorageKeyDataKey), reserved);
    EXPECT_EQ(reasonOfSetObject(dictionary, 42, ZUNOSecureStorageKeyDataKey), reserved)
        << "whatever the value";
    EXPECT_EQ(
        reasonOfSetObject(dictionary, 42, "n"),
        "ZUNOSecureStorage is unable to encrypt object of type \"int\". Please change to NSString or NSData "
        "and try again");
    EXPECT_TRUE(reasonOfSetObject(dictionary, QVariantMap(), "m").contains("\"QVariantMap\""));
    EXPECT_TRUE(reasonOfSetObject(dictionary, QVariant(), "v").contains("\"(null)\""));
    EXPECT_TRUE(dictionary.isEmpty()) << "nothing was stored";
    EXPECT_FALSE(dictionary.keyphrase().isEmpty()) << "the phrase survived";
}

TEST(ZUNOSecureDictionary, IsEmptyAndRemoveAllObjectsKeepThePhrase)
{
    ZUNOSecureDictionary dictionary;
    EXPECT_TRUE(dictionary.isEmpty());
    EXPECT_EQ(dictionary.dictionary().size(), 1);
    dictionary.setObject(QString("v"), "k");
    EXPECT_FALSE(dictionary.isEmpty());
    const QString phrase = dictionary.keyphrase();
    dictionary.removeAllObjects();
    EXPECT_TRUE(dictionary.isEmpty());
    EXPECT_TRUE(dictionary.objectForKey("k").isNull());
    EXPECT_EQ(dictionary.keyphrase(), phrase);
    dictionary.setObject(QString("again"), "k");
    EXPECT_EQ(dictionary.objectForKey("k"), "again") << "still usable after removeAllObjects";
}

TEST(ZUNOSecureDictionary, WrittenFileReadsBackInThisProcessOnly)
{
    zuno::testing::ScopedTempRoot root;
    const QString path = root.path() + "/secure.plist";
    ZUNOSecureDictionary dictionary;
    dictionary.setObject(QString("admin"), "username");
    ASSERT_TRUE(dictionary.writeToFile(path));

    ZUNOError error;
    const auto loaded = ZUNOSecureDictionary::dictionaryWithContentsOfFile(path, &error);
    ASSERT_TRUE(loaded) << error.localizedDescription().toStdString();
    EXPECT_EQ(loaded->objectForKey("username"), "admin");
    EXPECT_EQ(loaded->keyphrase(), dictionary.keyphrase());

    // A phrase encrypted under another key pair, as another process would have written it.
    QVariantMap foreign = dictionary.dictionary();
    foreign.insert(ZUNOSecureStorageKeyDataKey, QByteArray(256, 'x'));
    ASSERT_TRUE(zuno::platform::writePropertyList(path, foreign));
    EXPECT_FALSE(ZUNOSecureDictionary::dictionaryWithContentsOfFile(path, &error));
    EXPECT_EQ(error.domain(), ZUNOCoreErrorDomain);
    EXPECT_TRUE(error.localizedDescription().contains("another process"));

    EXPECT_FALSE(ZUNOSecureDictionary::dictionaryWithContentsOfFile(root.path() + "/missing.plist", &error));
    EXPECT_TRUE(error.localizedDescription().contains("Unable to read"));
}

TEST(ZUNOEncryptionUtility, KeyphrasesStayBelowTheRSALimit)
{
    EXPECT_EQ(ZUNOEncryptionUtility::keyphrasePool().size(), 217);
    EXPECT_EQ(QSet<QChar>(ZUNOEncryptionUtility::keyphrasePool().cbegin(),
                          ZUNOEncryptionUtility::keyphrasePool().cend())
                  .size(),
              217);
    QSet<QString> seen;
    for (int i = 0; i < 500; ++i) {
        const QString phrase = ZUNOEncryptionUtility::randomRSAKeyphraseGenerator();
        const qsizetype bytes = phrase.toUtf8().size();
        ASSERT_LT(bytes, 215) << i;
        ASSERT_GE(bytes, 212) << "a phrase fills the room it has";
        seen.insert(phrase);
    }
    EXPECT_EQ(seen.size(), 500);
    EXPECT_EQ(ZUNOEncryptionUtility::randomUTF8StringWithMaxBytes(1), "");
    EXPECT_LT(ZUNOEncryptionUtility::randomUTF8StringWithMaxBytes(4).toUtf8().size(), 4);
}

TEST(ZUNOEncryptionUtility, CiphersAndDigest)
{
    EXPECT_EQ(ZUNOEncryptionUtility::md5(QByteArray("abc")).toHex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ZUNOEncryptionUtility::md5(QStringLiteral("abc")),
              ZUNOEncryptionUtility::md5(QByteArray("abc")));

    const QByteArray sealed = ZUNOEncryptionUtility::AESEncryptData("message", "phrase");
    EXPECT_EQ(sealed.size(), 32) << "IV and one block";
    EXPECT_EQ(ZUNOEncryptionUtility::AESDecryptData(sealed, "phrase"), "message");
    EXPECT_NE(ZUNOEncryptionUtility::AESDecryptData(sealed, "other"), "message");
    EXPECT_TRUE(ZUNOEncryptionUtility::AESDecryptData(sealed.left(20), "phrase").isNull());

    const ZUNOEncryptionUtility &utility = ZUNOEncryptionUtility::instance();
    const QByteArray rsa = utility.RSAEncryptData("key phrase");
    EXPECT_EQ(rsa.size(), 256);
    EXPECT_EQ(utility.RSADecryptData(rsa), "key phrase");
    EXPECT_THROW(utility.RSADecryptData(QByteArray(256, 'x')), ZUNOException);
    EXPECT_THROW(utility.RSAEncryptData(QByteArray(215, 'x')), ZUNOException) << "beyond what OAEP takes";
}

TEST(ZUNOCredentialStorage, KeepsUserNameAndPassword)
{
    ZUNOCredentialStorage storage("jürgen", "s3cret");
    EXPECT_EQ(storage.username(), QStringLiteral("jürgen"));
    EXPECT_EQ(storage.password(), "s3cret");
    EXPECT_TRUE(storage.hasValidUsernameAndPassword());

    ZUNOCredentialStorage empty;
    EXPECT_TRUE(empty.username().isNull());
    EXPECT_FALSE(empty.hasValidUsernameAndPassword());
    empty.setUsername("admin");
    EXPECT_FALSE(empty.hasValidUsernameAndPassword()) << "no password";
    empty.setPassword("");
    EXPECT_FALSE(empty.hasValidUsernameAndPassword()) << "an empty password";
    empty.setPassword("x");
    EXPECT_TRUE(empty.hasValidUsernameAndPassword());
}
