/*
 * Keeps generic passwords in one encrypted file: a property list of items, sealed with AES-256-GCM
 * under a random key that lies in a second file beside it. Lookups decrypt the whole store into a
 * list and search it, without taking the lock. Changes go through modifyItems, which holds the
 * lock while it reads the list, lets a callback edit it, seals the result and replaces the file. A
 * search by service and account answers a reference without the secret; that reference is then
 * what fetches or changes the secret. Failures come back as KeychainResult values, and a store
 * file that is absent or empty counts as one without items.
 */
#include "platform/FileKeychain.h"

#include "platform/LowLevelIO.h"
#include "platform/PropertyList.h"
#include "platform/SidecarFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// Starts a sealed store and is authenticated with it, so another value here makes existing stores
// unreadable.
const QByteArray kMagic = QByteArrayLiteral("ZUNOKC01");
// AES-256 takes a key of 32 bytes; readKey refuses a key file of any other length.
constexpr int kKeySize = 32;
// 12 bytes is the nonce length OpenSSL's GCM assumes by default. Another size would also need a
// call that sets the IV length, in both seal and unseal.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
const QString kGenericPasswordClass = QStringLiteral("genp");
// The names from here on are written into the store: the top map holds the list of items, and an
// item holds its id, class, a nested map of attributes and the secret. Renaming one hides what
// existing stores hold under it.
const QString kItemsKey = QStringLiteral("Items");
const QString kIdKey = QStringLiteral("Id");
const QString kClassKey = QStringLiteral("Class");
const QString kAttributesKey = QStringLiteral("Attributes");
const QString kDataKey = QStringLiteral("Data");
const QString kServiceAttribute = QStringLiteral("service");
const QString kAccountAttribute = QStringLiteral("account");

// Overwrites a buffer that held a secret before it is freed.
void wipe(QByteArray &bytes)
{
    // OPENSSL_cleanse is not optimized away as a plain memset before a free can be. data()
    // detaches an array that shares its bytes, so the array passed here has to be their only
    // holder for the secret itself to be overwritten.
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Reads errno, so call it straight after the call that failed, before a close or unlink can change
// it.
KeychainResult ioFailure(const QString &what, const QString &path)
{
    return KeychainResult::failure(
        errSecIO,
        QStringLiteral("%1 '%2': %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// The key's path derives from the store's: "/a/store" has its key in "/a/store.key". Moving a
// store means moving both.
QString keyPath(const QString &storePath)
{
    return storePath + QStringLiteral(".key");
}

// The store's key; with create, a new one is made when there is none yet.
KeychainResult readKey(const QString &storePath, bool create, QByteArray &key)
{
    // A key file that exists but cannot be opened falls through as if there were none. With
    // create, O_EXCL then makes the open below fail, so the file is not overwritten.
    QFile file(keyPath(storePath));
    if (file.open(QIODevice::ReadOnly)) {
        key = file.readAll();
        if (key.size() == kKeySize)
            return {};
        wipe(key);
        return KeychainResult::failure(
            errSecDecode, QStringLiteral("The keychain key '%1' is damaged").arg(file.fileName()));
    }
    if (!create)
        return KeychainResult::failure(
            errSecDecode, QStringLiteral("The keychain key '%1' is missing").arg(file.fileName()));
    key.resize(kKeySize);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), kKeySize) != 1)
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("No random bytes for a new key"));
    // O_EXCL: a key that another process made in the meantime is never replaced.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The key is synced before success is answered, so it has reached the disk before modifyItems
    // writes a store that depends on it.
    if (fd < 0 || !writeFully(fd, key) || ::fsync(fd) != 0) {
        // Built before close and unlink, which could change errno. The file is removed only if
        // this call created it: a partial key left behind would be refused as damaged by later
        // calls, while a failed open may mean that the file is another process's.
        const KeychainResult failure =
            ioFailure(QStringLiteral("Unable to write the keychain key"), file.fileName());
        if (fd >= 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(file.fileName()).constData());
        }
        wipe(key);
        return failure;
    }
    ::close(fd);
    return {};
}

// magic | nonce | ciphertext | tag; the magic is authenticated too.
QByteArray seal(const QByteArray &plain, const QByteArray &key)
{
    // A fresh nonce for each sealing: GCM loses its protection when a nonce is used twice with one
    // key, and the key stays the same for the life of the store.
    QByteArray nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), kNonceSize) != 1)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray cipher(plain.size(), '\0');
    QByteArray tag(kTagSize, '\0');
    int length = 0;
    int finalLength = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *nonceBytes = reinterpret_cast<const unsigned char *>(nonce.constData());
    // The update without an output buffer feeds the magic in as authenticated data; the next one
    // encrypts and sets length anew, so the final call writes after the ciphertext. The tag can be
    // fetched only once the final call is done.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, keyBytes, nonceBytes) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char *>(kMagic.constData()),
                          int(kMagic.size())) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()), &length,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(cipher.data()) + length,
                            &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1)
        return {};
    // The result is 8 + 12 + 16 = 36 bytes longer than the plaintext: 100 bytes become 136. It is
    // therefore empty only on failure, which modifyItems relies on.
    return kMagic + nonce + cipher + tag;
}

// The plaintext, or a null array when the bytes are not a store sealed with this key.
QByteArray unseal(const QByteArray &sealed, const QByteArray &key)
{
    const qsizetype overhead = kMagic.size() + kNonceSize + kTagSize;
    if (sealed.size() < overhead || !sealed.startsWith(kMagic))
        return {};
    const QByteArray nonce = sealed.mid(kMagic.size(), kNonceSize);
    // For a sealed file of 136 bytes the ciphertext starts at 8 + 12 = 20 and is 136 - 36 = 100
    // bytes long, which leaves the last 16 for the tag.
    const QByteArray cipher = sealed.mid(kMagic.size() + kNonceSize, sealed.size() - overhead);
    QByteArray tag = sealed.right(kTagSize);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    QByteArray plain(cipher.size(), '\0');
    int length = 0;
    int finalLength = 0;
    // The steps mirror seal, with the magic fed in first. The tag has to be set before the final
    // call, as that is where it is checked: a wrong key or a changed byte shows up only there.
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(nonce.constData())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char *>(kMagic.constData()),
                          int(kMagic.size())) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &length,
                          reinterpret_cast<const unsigned char *>(cipher.constData()),
                          int(cipher.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + length,
                            &finalLength) != 1) {
        // What was decrypted before the tag check failed is unauthenticated and must not reach the
        // caller.
        wipe(plain);
        return {};
    }
    return plain;
}

// A new store's folder is one that only its owner can enter.
KeychainResult makeFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // An existing folder keeps the permissions it has; only a folder made here is restricted.
    if (QFileInfo::exists(folder))
        return {};
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return ioFailure(QStringLiteral("Unable to create the keychain folder"), folder);
    return {};
}

// An empty store file of mode 0600, so that the atomic replacement keeps that mode.
KeychainResult prepareStoreFile(const QString &path)
{
    // Without O_TRUNC an existing store keeps its contents until it is replaced. If the process
    // ends between this call and the replacement, a new store is left empty, which readItems takes
    // as having no items.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ioFailure(QStringLiteral("Unable to create the keychain"), path);
    ::close(fd);
    return {};
}

// A null account matches any account of the service; an empty one that is not null matches only
// items whose account is empty.
bool isGenericPassword(const QVariantMap &item, const QString &service, const QString &account)
{
    if (item.value(kClassKey).toString() != kGenericPasswordClass)
        return false;
    const QVariantMap attributes = item.value(kAttributesKey).toMap();
    return attributes.value(kServiceAttribute).toString() == service &&
           (account.isNull() || attributes.value(kAccountAttribute).toString() == account);
}

qsizetype indexOfReference(const QVariantList &items, const QByteArray &reference)
{
    const QString id = QString::fromUtf8(reference);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).toMap().value(kIdKey).toString() == id)
            return i;
    }
    return -1;
}

// With a null item the caller learns only whether the entry exists. Without withSecret the secret
// is emptied, so a reused item does not keep an earlier one.
void fillItemFromStored(const QVariantMap &stored, KeychainItem *item, bool withSecret)
{
    if (!item)
        return;
    const QVariantMap attributes = stored.value(kAttributesKey).toMap();
    item->reference = stored.value(kIdKey).toString().toUtf8();
    item->service = attributes.value(kServiceAttribute).toString();
    item->account = attributes.value(kAccountAttribute).toString();
    item->secret = withSecret ? stored.value(kDataKey).toByteArray() : QByteArray();
}

} // namespace

FileKeychain::FileKeychain(const QString &path) : m_path(path) {}

KeychainResult FileKeychain::readItems(QVariantList &items) const
{
    // Cleared first, so that the early returns leave an empty list and not what the caller had in
    // it.
    items.clear();
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return ioFailure(QStringLiteral("Unable to read the keychain"), m_path);
    const QByteArray sealed = file.readAll();
    if (sealed.isEmpty())
        return {};
    QByteArray key;
    // Never creates a key here: the store already holds data, and a new key could not decrypt it.
    if (const KeychainResult result = readKey(m_path, false, key); !result.ok())
        return result;
    QByteArray plain = unseal(sealed, key);
    wipe(key);
    if (plain.isNull())
        return KeychainResult::failure(
            errSecDecode, QStringLiteral("The keychain '%1' cannot be decrypted with its key").arg(m_path));
    const QVariant contents = propertyListFromData(plain);
    wipe(plain);
    if (contents.typeId() != QMetaType::QVariantMap)
        return KeychainResult::failure(errSecDecode,
                                       QStringLiteral("The keychain '%1' is damaged").arg(m_path));
    items = contents.toMap().value(kItemsKey).toList();
    return {};
}

// Runs change on the current items and stores what it leaves. The callback runs at most once,
// before this returns, so lambdas may capture by reference. When it fails, its result is passed on
// and no key or store is written.
KeychainResult FileKeychain::modifyItems(const std::function<KeychainResult(QVariantList &)> &change)
{
    if (KeychainResult result = makeFolder(m_path); !result.ok())
        return result;
    // Held from the read to the replacement: two writers that read the same list would otherwise
    // each store their own version, and the later one would undo the earlier one's change.
    const SidecarFileLock lock(m_path);
    if (!lock.isHeld())
        return ioFailure(QStringLiteral("Unable to lock the keychain"), m_path);
    QVariantList items;
    if (KeychainResult result = readItems(items); !result.ok())
        return result;
    if (KeychainResult result = change(items); !result.ok())
        return result;
    QByteArray key;
    // May create the key, but only for a store that is absent or empty: with any other, readItems
    // has just read the key or failed.
    if (KeychainResult result = readKey(m_path, true, key); !result.ok())
        return result;
    QByteArray plain = propertyListToXml(QVariantMap{{QStringLiteral("Version"), 1}, {kItemsKey, items}});
    const QByteArray sealed = seal(plain, key);
    wipe(plain);
    wipe(key);
    if (sealed.isEmpty())
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("Unable to encrypt the keychain"));
    if (KeychainResult result = prepareStoreFile(m_path); !result.ok())
        return result;
    ZUNOError error;
    if (!writeFileAtomically(m_path, sealed, &error))
        return KeychainResult::failure(errSecIO, error.localizedDescription());
    return {};
}

KeychainResult FileKeychain::findGenericPassword(const QString &service, const QString &account,
                                                 KeychainItem *item)
{
    QVariantList items;
    if (KeychainResult result = readItems(items); !result.ok())
        return result;
    // The first match in stored order wins. As new items are appended, a null account finds the
    // earliest added: with "a" and then "b" under one service, it answers "a".
    for (const QVariant &stored : std::as_const(items)) {
        const QVariantMap map = stored.toMap();
        if (isGenericPassword(map, service, account)) {
            fillItemFromStored(map, item, false);
            return {};
        }
    }
    return KeychainResult::failure(errSecItemNotFound);
}

KeychainResult FileKeychain::addGenericPassword(const QString &service, const QString &account,
                                                const QByteArray &secret)
{
    // A null account would match any account in the duplicate check below, and so refuse a service
    // that already has an item under another account.
    const QString blankAccount = account.isNull() ? QStringLiteral("") : account;
    return modifyItems([&](QVariantList &items) {
        for (const QVariant &stored : std::as_const(items)) {
            if (isGenericPassword(stored.toMap(), service, blankAccount))
                return KeychainResult::failure(errSecDuplicateItem);
        }
        const QVariantMap attributes{{kServiceAttribute, service}, {kAccountAttribute, blankAccount}};
        // The random id is what callers later hold as the reference; it does not depend on the
        // item's position in the list.
        items.append(QVariantMap{{kIdKey, QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                 {kClassKey, kGenericPasswordClass},
                                 {kAttributesKey, attributes},
                                 {kDataKey, secret}});
        return KeychainResult();
    });
}

KeychainResult FileKeychain::modifySecret(const QByteArray &reference, const QByteArray &secret)
{
    return modifyItems([&](QVariantList &items) {
        const qsizetype index = indexOfReference(items, reference);
        if (index < 0)
            return KeychainResult::failure(errSecItemNotFound);
        // toMap gives a copy, so the changed map has to be put back into the list. Id and
        // attributes stay as they were, and the caller's reference remains valid.
        QVariantMap item = items.at(index).toMap();
        item.insert(kDataKey, secret);
        items[index] = item;
        return KeychainResult();
    });
}

KeychainResult FileKeychain::copyContent(const QByteArray &reference, KeychainItem *item)
{
    QVariantList items;
    if (KeychainResult result = readItems(items); !result.ok())
        return result;
    // The reference may come from an earlier read, and the item may be gone since; that ends as
    // errSecItemNotFound.
    const qsizetype index = indexOfReference(items, reference);
    if (index < 0)
        return KeychainResult::failure(errSecItemNotFound);
    fillItemFromStored(items.at(index).toMap(), item, true);
    return {};
}

} // namespace zuno::platform
