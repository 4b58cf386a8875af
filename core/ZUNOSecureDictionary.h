#pragma once
// A dictionary that keeps its values encrypted in memory: each value (text as UTF-8, or
// data) is AES-encrypted under a random key phrase of the dictionary's own, and the phrase
// itself is stored RSA-encrypted under the process's key pair (ZUNOEncryptionUtility) in the
// reserved entry "ZUNOSOFTWARE_ZUONSECURESTORAGE_KEYDATA". Only this process can read it.
//
// A dictionary is a value; it is not locked, so use one from one thread at a time.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuno::core {

inline const QString ZUNOSecureStorageKeyDataKey = QStringLiteral("ZUNOSOFTWARE_ZUONSECURESTORAGE_KEYDATA");
inline const QString ZUNOCoreSecureStorageObjectKey =
    QStringLiteral("com.zunosoftware.core.errors.keys.securestorage");

class ZUNOSecureDictionary {
public:
    // Empty, with a new key phrase.
    ZUNOSecureDictionary();
    // A new key phrase, then setObject() for every entry (which may raise as it does).
    explicit ZUNOSecureDictionary(const QVariantMap &dictionary);

    // A dictionary written by writeToFile() in this process: its entries as stored, with the
    // stored key phrase. Nothing and an error when the file is unreadable or its phrase does
    // not decrypt with this process's key pair (another process wrote it).
    static std::optional<ZUNOSecureDictionary> dictionaryWithContentsOfFile(const QString &path,
                                                                            ZUNOError *error = nullptr);
    // Writes the stored form (encrypted values and phrase) as a property list, atomically.
    bool writeToFile(const QString &path, ZUNOError *error = nullptr) const;

    // Encrypts text (its UTF-8 bytes) or data under key. Raises ZUNOException
    // (NSInternalInconsistencyException) for the reserved key, whatever the value:
    // "The key \"<key>\" is reserved for use by ZUNOSecureStorage. Overwriting this key will
    // destroy this object."; and for a value of another type: "ZUNOSecureStorage is unable to
    // encrypt object of type \"<type>\". Please change to NSString or NSData and try again".
    // Any other failure stores nothing and writes an error trace.
    void setObject(const QVariant &object, const QString &key);
    // The decrypted bytes (a text comes back as its UTF-8 bytes); null when the key is
    // absent or the value does not decrypt.
    QByteArray objectForKey(const QString &key) const;
    // Every entry but the reserved one, decrypted to bytes (null where decryption fails).
    QVariantMap insecureDictionary() const;
    // Removes every value; the key phrase stays, so the dictionary remains usable.
    void removeAllObjects();
    // true while it holds no value besides the key phrase.
    bool isEmpty() const;

    // The stored (encrypted) entries, the reserved one included.
    QVariantMap dictionary() const { return m_dictionary; }
    // The stored form as text: each key with its bytes in hexadecimal.
    QString description() const;
    // The decrypted key phrase; raises as ZUNOEncryptionUtility::RSADecryptData does.
    QString keyphrase() const;

private:
    // Entries as stored, the key phrase among them.
    struct Stored {};
    ZUNOSecureDictionary(Stored, const QVariantMap &stored);
    void initKeyphrase();

    QVariantMap m_dictionary;
};

} // namespace zuno::core
