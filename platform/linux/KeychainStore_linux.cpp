#include "platform/KeychainStore.h"

// The keychain file, its key and its lock state. docs/keychain-format.md describes the two
// versions of the file; the crypto is libcrypto's (scrypt, HKDF and HMAC through EVP_KDF and
// EVP_MAC, AES-256-GCM through EVP_Encrypt/EVP_Decrypt), none of our own.

#include "platform/LowLevelIO.h"
#include "platform/OutputFile.h"
#include "platform/PropertyList.h"
#include "platform/RandomBytes.h"
#include "platform/SidecarFileLock.h"
#include "platform/linux/ErrnoText.h"
#include "platform/linux/RegularFileRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <compare>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// Version 1: magic | nonce | ciphertext | tag, sealed with the key of "<file>.key"; the magic
// is authenticated with the rest.
const QByteArray kKeyFileMagic = QByteArrayLiteral("ZUNOKC01");
// Version 2: magic | KDF id | log2 N | r | p | salt | check value | nonce | ciphertext | tag;
// magic and header are authenticated with the rest.
const QByteArray kPasswordMagic = QByteArrayLiteral("ZUNOKC02");
constexpr int kMagicSize = 8;
constexpr int kStoreKeySize = 32;
constexpr int kStoreNonceSize = 12;
constexpr int kStoreTagSize = 16;
constexpr int kSaltSize = 16;
constexpr int kCheckValueSize = 32;
constexpr quint8 kScryptKdf = 1;
constexpr int kPasswordHeaderSize = kMagicSize + 1 + 1 + 4 + 4 + kSaltSize + kCheckValueSize;
// What a header may ask for: scrypt takes 128 * r * N bytes, 1 GiB at these bounds.
constexpr int kMostCost = 20;
constexpr quint32 kScryptR = 8;
constexpr quint32 kMostScryptR = 8;
constexpr quint32 kScryptP = 1;
constexpr quint32 kMostScryptP = 4;
// The bytes that tell a changed file: the header with the nonce, and the tag.
constexpr int kHeadSize = kPasswordHeaderSize + kStoreNonceSize;
// The largest keychain file read or written, far above any real one (a keychain of thousands of
// certificates takes a few megabytes): a larger file is damaged, and is never read whole.
constexpr qint64 kLargestKeychain = qint64(64) << 20;
const QByteArray kSubkeyInfo = QByteArrayLiteral("ZUNO keychain keys");
const QByteArray kCheckText = QByteArrayLiteral("ZUNO keychain check");
const QString kVersionKey = QStringLiteral("Version");
const QString kContentsItemsKey = QStringLiteral("Items");

std::atomic<int> s_newKeychainCost{Keychain::kDefaultKeychainCost};
std::atomic<quint64> s_keyDerivations{0};

enum class StoreFormat { KeyFile, Password, Unknown };

StoreFormat formatOf(const QByteArray &head)
{
    if (head.startsWith(kKeyFileMagic))
        return StoreFormat::KeyFile;
    if (head.startsWith(kPasswordMagic))
        return StoreFormat::Password;
    return StoreFormat::Unknown;
}

KeychainResult keychainIoFailure(const QString &what, const QString &path, int number = errno)
{
    return KeychainResult::failure(errSecIO,
                                   QStringLiteral("%1 '%2': %3").arg(what, path, errnoText(number)));
}

KeychainResult invalidKeychain(const QString &path)
{
    return KeychainResult::failure(
        errSecInvalidKeychain, QStringLiteral("The keychain '%1' is not a valid keychain file").arg(path));
}

// What a damaged file answers: the key-file version's status, or the password version's.
KeychainResult damagedKeychain(const QString &path, bool keyFile, const QString &reason)
{
    if (keyFile)
        return KeychainResult::failure(errSecDecode,
                                       QStringLiteral("The keychain '%1' is damaged: %2").arg(path, reason));
    return KeychainResult::failure(
        errSecInvalidKeychain,
        QStringLiteral("The keychain '%1' is not a valid keychain file: %2").arg(path, reason));
}

const unsigned char *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

void wipeArray(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Reads count bytes at offset; fewer only at the end of the file.
bool readAt(int fd, qsizetype count, off_t offset, QByteArray *bytes)
{
    bytes->resize(count);
    qsizetype done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, bytes->data() + done, size_t(count - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->resize(done);
    return true;
}

// ---- Keys -------------------------------------------------------------------------------

// The header of a password keychain; bytes is all of it, magic included.
struct ScryptHeader {
    int cost = 0;
    quint32 r = 0;
    quint32 p = 0;
    QByteArray salt;
    QByteArray checkValue;
    QByteArray bytes;
};

// Refuses anything but a well-formed header within the bounds, before memory is taken for
// the derivation.
bool parseScryptHeader(const QByteArray &head, ScryptHeader *header)
{
    if (head.size() < kPasswordHeaderSize || !head.startsWith(kPasswordMagic))
        return false;
    const auto *bytes = bytesOf(head);
    if (bytes[kMagicSize] != kScryptKdf)
        return false;
    header->cost = bytes[kMagicSize + 1];
    header->r = qFromBigEndian<quint32>(bytes + kMagicSize + 2);
    header->p = qFromBigEndian<quint32>(bytes + kMagicSize + 6);
    if (header->cost < 1 || header->cost > kMostCost || header->r < 1 || header->r > kMostScryptR ||
        header->p < 1 || header->p > kMostScryptP)
        return false;
    header->salt = head.mid(kMagicSize + 10, kSaltSize);
    header->checkValue = head.mid(kMagicSize + 10 + kSaltSize, kCheckValueSize);
    header->bytes = head.left(kPasswordHeaderSize);
    return true;
}

QByteArray scryptHeaderBytes(const ScryptHeader &header)
{
    QByteArray bytes = kPasswordMagic;
    bytes.append(char(kScryptKdf));
    bytes.append(char(header.cost));
    char word[4];
    qToBigEndian<quint32>(header.r, word);
    bytes.append(word, 4);
    qToBigEndian<quint32>(header.p, word);
    bytes.append(word, 4);
    return bytes + header.salt + header.checkValue;
}

using KdfContext = std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)>;

KdfContext newKdf(const char *name)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, name, nullptr);
    KdfContext context(kdf ? EVP_KDF_CTX_new(kdf) : nullptr, EVP_KDF_CTX_free);
    EVP_KDF_free(kdf);
    return context;
}

// scrypt of the password, split by HKDF-SHA256 into the encryption key and the key of the
// check value; the check value tells a wrong password from a damaged file.
bool deriveStoreKeys(const SecretBytes &password, const ScryptHeader &header, SecretBytes *encryptionKey,
                     QByteArray *checkValue)
{
    ++s_keyDerivations;
    unsigned char master[64];
    unsigned char split[64];
    uint64_t n = uint64_t(1) << header.cost;
    uint32_t r = header.r;
    uint32_t p = header.p;
    uint64_t memory = 128 * uint64_t(r) * (n + p + 2);
    // An empty password is one byte array too; the library wants a pointer.
    static char none = 0;
    char *passwordBytes = password.isEmpty() ? &none : const_cast<char *>(password.data());
    const OSSL_PARAM scryptParams[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, passwordBytes, size_t(password.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char *>(header.salt.constData()),
                                          size_t(header.salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &n),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &r),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &p),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &memory),
        OSSL_PARAM_construct_end(),
    };
    char digest[] = "SHA256";
    const OSSL_PARAM hkdfParams[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, master, sizeof master),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char *>(kSubkeyInfo.constData()),
                                          size_t(kSubkeyInfo.size())),
        OSSL_PARAM_construct_end(),
    };
    const OSSL_PARAM macParams[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    KdfContext scrypt = newKdf("SCRYPT");
    KdfContext hkdf = newKdf("HKDF");
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> macContext(mac ? EVP_MAC_CTX_new(mac) : nullptr,
                                                                         EVP_MAC_CTX_free);
    EVP_MAC_free(mac);
    QByteArray check(kCheckValueSize, '\0');
    size_t checkLength = 0;
    const bool derived =
        scrypt && hkdf && macContext &&
        EVP_KDF_derive(scrypt.get(), master, sizeof master, scryptParams) == 1 &&
        EVP_KDF_derive(hkdf.get(), split, sizeof split, hkdfParams) == 1 &&
        EVP_MAC_init(macContext.get(), split + kStoreKeySize, kStoreKeySize, macParams) == 1 &&
        EVP_MAC_update(macContext.get(), bytesOf(kCheckText), size_t(kCheckText.size())) == 1 &&
        EVP_MAC_final(macContext.get(), reinterpret_cast<unsigned char *>(check.data()), &checkLength,
                      size_t(check.size())) == 1;
    if (derived) {
        *encryptionKey = SecretBytes(QByteArrayView(reinterpret_cast<const char *>(split), kStoreKeySize));
        *checkValue = check;
    }
    OPENSSL_cleanse(master, sizeof master);
    OPENSSL_cleanse(split, sizeof split);
    return derived;
}

QString storeKeyPath(const QString &storePath)
{
    return storePath + QStringLiteral(".key");
}

// The key of a key-file keychain; with create, a new one is made when there is none yet.
KeychainResult readStoreKey(const QString &storePath, bool create, SecretBytes *key)
{
    const QString path = storeKeyPath(storePath);
    const KeychainResult damaged =
        KeychainResult::failure(errSecDecode, QStringLiteral("The keychain key '%1' is damaged").arg(path));
    UniqueDescriptor existing;
    struct stat st {};
    switch (openRegularFile(path, &existing, &st, nullptr)) {
    case RegularFileOpen::NotRegular:
        return damaged;
    case RegularFileOpen::Opened: {
        // One byte more than a key tells a longer file.
        QByteArray bytes;
        const bool whole =
            readAt(existing.get(), kStoreKeySize + 1, 0, &bytes) && bytes.size() == kStoreKeySize;
        if (whole)
            *key = SecretBytes(bytes);
        wipeArray(bytes);
        return whole ? KeychainResult() : damaged;
    }
    case RegularFileOpen::Missing:
    case RegularFileOpen::Failed:
        break;
    }
    if (!create)
        return KeychainResult::failure(errSecDecode,
                                       QStringLiteral("The keychain key '%1' is missing").arg(path));
    QByteArray bytes = secureRandomBytes(kStoreKeySize);
    if (bytes.isEmpty())
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("No random bytes for a new key"));
    // New: a key that another process made in the meantime is never replaced, and no reader
    // meets one half written.
    OutputFile file;
    ZUNOError failure;
    if (!file.open(path, OutputFile::Creation::New, 0600, &failure) || !file.write(bytes, &failure) ||
        !file.close(&failure)) {
        wipeArray(bytes);
        return keychainIoFailure(QStringLiteral("Unable to write the keychain key"), path,
                                 int(failure.code()));
    }
    *key = SecretBytes(bytes);
    wipeArray(bytes);
    return {};
}

// ---- Sealing ----------------------------------------------------------------------------

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// associated | nonce | ciphertext | tag, with a fresh nonce; the associated bytes are
// authenticated with the rest. Empty when the cipher fails.
QByteArray sealStore(const QByteArray &plain, const SecretBytes &key, const QByteArray &associated)
{
    const QByteArray nonce = secureRandomBytes(kStoreNonceSize);
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (nonce.isEmpty() || !context || key.size() != kStoreKeySize)
        return {};
    QByteArray sealed = associated + nonce;
    const qsizetype cipherAt = sealed.size();
    sealed.resize(cipherAt + plain.size() + kStoreTagSize);
    auto *cipher = reinterpret_cast<unsigned char *>(sealed.data()) + cipherAt;
    int length = 0;
    int finalLength = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.data()), bytesOf(nonce)) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytesOf(associated), int(associated.size())) !=
            1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, bytesOf(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kStoreTagSize, cipher + plain.size()) != 1)
        return {};
    return sealed;
}

// The plaintext, or a null array when the bytes are not sealed with this key (or were changed).
QByteArray unsealStore(const QByteArray &sealed, const SecretBytes &key, int associatedSize)
{
    const qsizetype cipherSize = sealed.size() - associatedSize - kStoreNonceSize - kStoreTagSize;
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (cipherSize < 0 || !context || key.size() != kStoreKeySize)
        return {};
    const auto *bytes = bytesOf(sealed);
    const auto *cipher = bytes + associatedSize + kStoreNonceSize;
    QByteArray tag = sealed.right(kStoreTagSize);
    QByteArray plain(cipherSize, '\0');
    auto *plainBytes = reinterpret_cast<unsigned char *>(plain.data());
    int length = 0;
    int finalLength = 0;
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.data()),
                           bytes + associatedSize) != 1 ||
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes, associatedSize) != 1 ||
        EVP_DecryptUpdate(context.get(), plainBytes, &length, cipher, int(cipherSize)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kStoreTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(context.get(), plainBytes + length, &finalLength) != 1) {
        wipeArray(plain);
        return {};
    }
    return plain;
}

// ---- Files ------------------------------------------------------------------------------

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const FileId &) const = default;
};

// What tells whether the file changed since it was read: its identity, size and times, and
// the nonce and tag, which every write makes anew.
struct StoreFingerprint {
    FileId file;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    QByteArray head;
    QByteArray tail;

    bool operator==(const StoreFingerprint &other) const
    {
        return file == other.file && size == other.size && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec && head == other.head && tail == other.tail;
    }
};

// The fingerprint of the open file whose status st is.
bool fingerprintOf(int fd, const struct stat &st, StoreFingerprint *fingerprint)
{
    fingerprint->file = {st.st_dev, st.st_ino};
    fingerprint->size = st.st_size;
    fingerprint->modified = st.st_mtim;
    fingerprint->changed = st.st_ctim;
    return readAt(fd, kHeadSize, 0, &fingerprint->head) &&
           readAt(fd, std::min<qsizetype>(kStoreTagSize, st.st_size),
                  st.st_size - std::min<off_t>(kStoreTagSize, st.st_size), &fingerprint->tail);
}

enum class StoreOpen { Opened, Missing, Damaged, Failed };

// Opens the keychain file at path through one descriptor and reads its fingerprint, never
// following a link nor waiting for a FIFO's writer. Damaged, with the reason, for a link,
// another kind of item or a file larger than kLargestKeychain (whose head is read all the
// same); Failed, with errno set, when the open or a read fails.
StoreOpen openStore(const QString &path, UniqueDescriptor *fd, StoreFingerprint *read, QString *reason)
{
    struct stat st {};
    switch (openRegularFile(path, fd, &st, nullptr)) {
    case RegularFileOpen::Missing:
        return StoreOpen::Missing;
    case RegularFileOpen::Failed:
        return StoreOpen::Failed;
    case RegularFileOpen::NotRegular:
        *reason = QStringLiteral("it is not a regular file");
        return StoreOpen::Damaged;
    case RegularFileOpen::Opened:
        break;
    }
    if (!fingerprintOf(fd->get(), st, read))
        return StoreOpen::Failed;
    if (st.st_size > kLargestKeychain) {
        *reason = QStringLiteral("it is larger than %1 MiB").arg(kLargestKeychain >> 20);
        return StoreOpen::Damaged;
    }
    return StoreOpen::Opened;
}

// A new keychain's folder is one that only its owner can enter.
KeychainResult makeKeychainFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo::exists(folder))
        return {};
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return keychainIoFailure(QStringLiteral("Unable to create the keychain folder"), folder);
    return {};
}

// A change replaces the file with a new one in its folder; a file that this process may not
// write is not changed either (the replacement could, the status word says it may not).
KeychainResult checkWritable(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (const QString &item : {folder, path}) {
        const QByteArray name = QFile::encodeName(item);
        if (::access(name.constData(), W_OK) == 0 || (item == path && errno == ENOENT))
            continue;
        if (errno == EACCES || errno == EROFS || errno == EPERM)
            return KeychainResult::failure(errSecReadOnly,
                                           QStringLiteral("The keychain '%1' cannot be written").arg(item));
        return keychainIoFailure(QStringLiteral("Unable to reach the keychain"), item);
    }
    return {};
}

// ---- Lock state -------------------------------------------------------------------------

// The key this process holds for one password keychain, shared by every handle on it.
struct HeldKey {
    // The file the key was last used for, and its header: what the key belongs to.
    FileId file;
    QByteArray header;
    // Empty while the keychain is locked.
    SecretBytes key;
    // Changes at every lock and unlock, so that handles drop what they decrypted before.
    quint64 generation = 0;
};

// The held keys of the process, by the keychain's path with its links resolved. A change
// replaces the file with a new one (a new inode, whose number a later file may get again), so
// the path names the keychain, and the header tells whether the file there is still the one
// the key belongs to.
class HeldKeys {
public:
    static HeldKeys &instance()
    {
        static HeldKeys keys;
        return keys;
    }

    // The entry of the keychain file at path, whose identity and header are read from it, with
    // the keys' lock held for as long as the caller keeps it. The path's links are resolved
    // before the lock is taken.
    struct Entry {
        std::shared_ptr<HeldKey> held;
        std::unique_lock<std::mutex> lock; // let go before held
    };
    Entry entryFor(const QString &path, const FileId &file, const QByteArray &header)
    {
        const QString name = nameOf(path);
        std::unique_lock lock(m_mutex);
        std::shared_ptr<HeldKey> held = forFile(name, file, header);
        return {std::move(held), std::move(lock)};
    }

private:
    // The name the keys go by for the keychain at path: the path with its links resolved.
    static QString nameOf(const QString &path)
    {
        char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
        const QString name = resolved ? QFile::decodeName(resolved) : path;
        ::free(resolved);
        return name;
    }

    // The entry named name; call with the mutex held.
    std::shared_ptr<HeldKey> forFile(const QString &name, const FileId &file, const QByteArray &header)
    {
        std::shared_ptr<HeldKey> &held = m_byPath[name];
        if (!held)
            held = std::make_shared<HeldKey>();
        if (held->header != header && held->file != file) {
            // Another keychain took the path. (The same file with another header was changed
            // in place: its key stays, and the file will not decrypt.)
            held->header = header;
            held->key.wipe();
            ++held->generation;
        }
        held->file = file;
        return held;
    }

    // Guards the map and every HeldKey. It comes last: a keychain handle takes it under its own
    // lock (and, in a change, under the keychain's lock file), and nothing is taken, waited for
    // or looked up in the file system under it.
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<HeldKey>> m_byPath;
};

// The beginning of the file at path with its identity; errSecNoSuchKeychain without a file.
// keyFileStore: the file is FileKeychain's, whose damage the key-file version's status tells.
KeychainResult readStoreHead(const QString &path, bool keyFileStore, FileId *file, QByteArray *head)
{
    UniqueDescriptor fd;
    StoreFingerprint fingerprint;
    QString reason;
    switch (openStore(path, &fd, &fingerprint, &reason)) {
    case StoreOpen::Missing:
        return KeychainResult::failure(errSecNoSuchKeychain);
    case StoreOpen::Failed:
        return keychainIoFailure(QStringLiteral("Unable to read the keychain"), path);
    case StoreOpen::Damaged:
        return damagedKeychain(path, keyFileStore || formatOf(fingerprint.head) == StoreFormat::KeyFile,
                               reason);
    case StoreOpen::Opened:
        break;
    }
    *file = fingerprint.file;
    *head = fingerprint.head;
    return {};
}

QVariantMap emptyContents()
{
    return {{kVersionKey, 1}, {kContentsItemsKey, QVariantList()}};
}

} // namespace

// ---- The handle -------------------------------------------------------------------------

struct Keychain::Private {
    QString path;
    // FileKeychain's store: a missing file is an empty one, and a change makes it.
    bool keyFileStore = false;

    // How a change seals the contents again: the format, its key and its header.
    struct Sealing {
        StoreFormat format = StoreFormat::KeyFile;
        SecretBytes key;
        QByteArray header;
        std::shared_ptr<HeldKey> held;
        quint64 generation = 0;
    };

    // Guards what follows: the contents decrypted last and what they were read from. The
    // order: this lock, then, in a change, the lock file beside the keychain (SidecarFileLock,
    // a bounded wait), then the held keys' lock.
    std::mutex mutex;
    bool cached = false;
    StoreFingerprint fingerprint;
    SecretBytes fingerprintKey;
    quint64 generation = 0;
    QVariantMap contents;

    void dropCache()
    {
        cached = false;
        contents.clear();
        fingerprintKey.wipe();
    }

    KeychainResult load(QVariantMap &out, Sealing *sealing);
    KeychainResult keyFor(StoreFormat format, const QByteArray &head, const StoreFingerprint &read,
                          Sealing *sealing, bool *unchanged);
    void keep(const QVariantMap &decrypted, const StoreFingerprint &read, const Sealing &sealing);
};

// The contents of the file, decrypted again only when it changed (or its key did).
KeychainResult Keychain::Private::load(QVariantMap &out, Sealing *sealing)
{
    UniqueDescriptor fd;
    StoreFingerprint read;
    QString reason;
    switch (openStore(path, &fd, &read, &reason)) {
    case StoreOpen::Missing:
        dropCache();
        if (!keyFileStore)
            return KeychainResult::failure(errSecNoSuchKeychain);
        out = emptyContents();
        sealing->format = StoreFormat::KeyFile;
        return {};
    case StoreOpen::Failed:
        return keychainIoFailure(QStringLiteral("Unable to read the keychain"), path);
    case StoreOpen::Damaged:
        dropCache();
        return damagedKeychain(path, keyFileStore || formatOf(read.head) == StoreFormat::KeyFile, reason);
    case StoreOpen::Opened:
        break;
    }
    if (read.size == 0 && keyFileStore) {
        out = emptyContents();
        sealing->format = StoreFormat::KeyFile;
        return {};
    }
    StoreFormat format = formatOf(read.head);
    // FileKeychain reads every file with its key, as it always has.
    if (format == StoreFormat::Unknown && keyFileStore)
        format = StoreFormat::KeyFile;
    if (format == StoreFormat::Unknown)
        return invalidKeychain(path);
    bool unchanged = false;
    if (KeychainResult result = keyFor(format, read.head, read, sealing, &unchanged); !result.ok()) {
        dropCache();
        return result;
    }
    if (unchanged) {
        out = contents;
        return {};
    }
    dropCache();
    QByteArray sealed;
    if (!readAt(fd.get(), read.size, 0, &sealed) || sealed.size() != read.size)
        return keychainIoFailure(QStringLiteral("Unable to read the keychain"), path);
    const bool keyFile = format == StoreFormat::KeyFile;
    QByteArray plain = unsealStore(sealed, sealing->key, keyFile ? kMagicSize : kPasswordHeaderSize);
    if (keyFile && (plain.isNull() || !sealed.startsWith(kKeyFileMagic)))
        return KeychainResult::failure(
            errSecDecode, QStringLiteral("The keychain '%1' cannot be decrypted with its key").arg(path));
    if (plain.isNull())
        return invalidKeychain(path);
    const QVariant parsed = propertyListFromData(plain);
    wipeArray(plain);
    if (parsed.typeId() != QMetaType::QVariantMap) {
        if (keyFile)
            return KeychainResult::failure(errSecDecode,
                                           QStringLiteral("The keychain '%1' is damaged").arg(path));
        return invalidKeychain(path);
    }
    out = parsed.toMap();
    keep(out, read, *sealing);
    return {};
}

// The key of the file that read describes, and whether the cached contents are still its own.
KeychainResult Keychain::Private::keyFor(StoreFormat format, const QByteArray &head,
                                         const StoreFingerprint &read, Sealing *sealing, bool *unchanged)
{
    sealing->format = format;
    if (format == StoreFormat::KeyFile) {
        if (KeychainResult result = readStoreKey(path, false, &sealing->key); !result.ok())
            return result;
        *unchanged =
            cached && fingerprint == read && fingerprintKey.size() == sealing->key.size() &&
            CRYPTO_memcmp(fingerprintKey.data(), sealing->key.data(), size_t(sealing->key.size())) == 0;
        return {};
    }
    ScryptHeader header;
    if (!parseScryptHeader(head, &header))
        return invalidKeychain(path);
    const HeldKeys::Entry entry = HeldKeys::instance().entryFor(path, read.file, header.bytes);
    sealing->held = entry.held;
    if (sealing->held->key.isEmpty())
        return KeychainResult::failure(errSecInteractionNotAllowed,
                                       QStringLiteral("The keychain '%1' is locked").arg(path));
    sealing->key = SecretBytes(QByteArrayView(sealing->held->key.data(), sealing->held->key.size()));
    sealing->header = header.bytes;
    sealing->generation = sealing->held->generation;
    *unchanged = cached && generation == sealing->generation && fingerprint == read;
    return {};
}

// Keeps what was decrypted, with what tells whether it is still the file's.
void Keychain::Private::keep(const QVariantMap &decrypted, const StoreFingerprint &read,
                             const Sealing &sealing)
{
    contents = decrypted;
    fingerprint = read;
    fingerprintKey = sealing.format == StoreFormat::KeyFile
                         ? SecretBytes(QByteArrayView(sealing.key.data(), sealing.key.size()))
                         : SecretBytes();
    generation = sealing.generation;
    cached = true;
}

Keychain::Keychain(Made, const QString &path, bool keyFileStore) : d(std::make_unique<Private>())
{
    d->path = path;
    d->keyFileStore = keyFileStore;
}

Keychain::~Keychain() = default;

std::shared_ptr<Keychain> Keychain::open(const QString &path)
{
    return std::make_shared<Keychain>(Made{}, path, false);
}

std::shared_ptr<Keychain> Keychain::openKeyFileStore(const QString &path)
{
    return std::make_shared<Keychain>(Made{}, path, true);
}

void Keychain::setNewKeychainCostForTesting(int log2N)
{
    s_newKeychainCost = log2N;
}

quint64 Keychain::keyDerivationsForTesting()
{
    return s_keyDerivations;
}

QString Keychain::path() const
{
    return d->path;
}

std::shared_ptr<Keychain> Keychain::create(const QString &path, const SecretBytes &password,
                                           const KeychainAccess &access, KeychainResult *result)
{
    const auto fail = [&](const KeychainResult &failure) {
        if (result)
            *result = failure;
        return std::shared_ptr<Keychain>();
    };
    if (KeychainResult made = makeKeychainFolder(path); !made.ok())
        return fail(made);
    if (KeychainResult writable = checkWritable(path); !writable.ok())
        return fail(writable);
    const SidecarFileLock lock(path);
    if (!lock.isHeld())
        return fail(KeychainResult::failure(errSecNotAvailable, lock.failure()));
    // The empty file claims the name; it gets the contents by an atomic replacement, which
    // keeps its mode.
    const QByteArray name = QFile::encodeName(path);
    UniqueDescriptor claimed(
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!claimed.isOpen() && errno == EEXIST)
        return fail(KeychainResult::failure(errSecDuplicateKeychain));
    if (!claimed.isOpen() && (errno == EACCES || errno == EROFS))
        return fail(KeychainResult::failure(errSecReadOnly));
    if (!claimed.isOpen())
        return fail(keychainIoFailure(QStringLiteral("Unable to create the keychain"), path));
    claimed.reset();
    const auto unclaim = [&](const KeychainResult &failure) {
        ::unlink(name.constData());
        return fail(failure);
    };

    ScryptHeader header;
    header.cost = s_newKeychainCost;
    header.r = kScryptR;
    header.p = kScryptP;
    header.salt = secureRandomBytes(kSaltSize);
    SecretBytes key;
    if (header.salt.isEmpty() || !deriveStoreKeys(password, header, &key, &header.checkValue))
        return unclaim(KeychainResult::failure(errSecInternalComponent,
                                               QStringLiteral("Unable to derive the keychain's key")));
    header.bytes = scryptHeaderBytes(header);
    QVariantMap contents = emptyContents();
    if (!access.isEmpty())
        contents.insert(QStringLiteral("Access"), access.toPropertyList());
    QByteArray plain = propertyListToXml(contents);
    const QByteArray sealed = sealStore(plain, key, header.bytes);
    wipeArray(plain);
    ZUNOError error;
    if (sealed.isEmpty())
        return unclaim(KeychainResult::failure(errSecInternalComponent,
                                               QStringLiteral("Unable to encrypt the keychain")));
    if (!writeFileAtomically(path, sealed, NewFileMode::Private, &error))
        return unclaim(KeychainResult::failure(errSecIO, error.localizedDescription()));

    FileId file;
    QByteArray head;
    if (KeychainResult read = readStoreHead(path, false, &file, &head); !read.ok())
        return fail(read);
    const HeldKeys::Entry entry = HeldKeys::instance().entryFor(path, file, header.bytes);
    const std::shared_ptr<HeldKey> &held = entry.held;
    held->header = header.bytes;
    held->key = std::move(key);
    ++held->generation;
    if (result)
        *result = {};
    return open(path);
}

KeychainResult Keychain::status(quint32 *status) const
{
    FileId file;
    QByteArray head;
    if (KeychainResult read = readStoreHead(d->path, d->keyFileStore, &file, &head);
        !read.ok() && read.status == errSecNoSuchKeychain)
        return read;
    const QByteArray name = QFile::encodeName(d->path);
    quint32 word = 0;
    if (::access(name.constData(), R_OK) == 0)
        word |= KeychainReadable;
    if (::access(name.constData(), W_OK) == 0)
        word |= KeychainWritable;
    const StoreFormat format = formatOf(head);
    if (format == StoreFormat::KeyFile || (d->keyFileStore && format == StoreFormat::Unknown)) {
        SecretBytes key;
        if (readStoreKey(d->path, false, &key).ok())
            word |= KeychainUnlocked;
    } else if (ScryptHeader header; parseScryptHeader(head, &header)) {
        if (!HeldKeys::instance().entryFor(d->path, file, header.bytes).held->key.isEmpty())
            word |= KeychainUnlocked;
    }
    if (status)
        *status = word;
    return {};
}

KeychainResult Keychain::lock()
{
    FileId file;
    QByteArray head;
    if (KeychainResult read = readStoreHead(d->path, d->keyFileStore, &file, &head); !read.ok())
        return read;
    {
        const std::lock_guard guard(d->mutex);
        d->dropCache();
    }
    if (formatOf(head) != StoreFormat::Password)
        return {};
    ScryptHeader header;
    if (!parseScryptHeader(head, &header))
        return invalidKeychain(d->path);
    const HeldKeys::Entry entry = HeldKeys::instance().entryFor(d->path, file, header.bytes);
    const std::shared_ptr<HeldKey> &held = entry.held;
    held->key.wipe();
    ++held->generation;
    return {};
}

KeychainResult Keychain::unlock(const SecretBytes *password)
{
    FileId file;
    QByteArray head;
    if (KeychainResult read = readStoreHead(d->path, d->keyFileStore, &file, &head); !read.ok())
        return read;
    const StoreFormat format = formatOf(head);
    if (format == StoreFormat::KeyFile || (d->keyFileStore && format == StoreFormat::Unknown)) {
        SecretBytes key;
        return readStoreKey(d->path, false, &key);
    }
    ScryptHeader header;
    if (!parseScryptHeader(head, &header))
        return invalidKeychain(d->path);
    if (!password)
        return KeychainResult::failure(errSecInteractionNotAllowed);
    SecretBytes key;
    QByteArray checkValue;
    if (!deriveStoreKeys(*password, header, &key, &checkValue))
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("Unable to derive the keychain's key"));
    if (CRYPTO_memcmp(checkValue.constData(), header.checkValue.constData(), size_t(kCheckValueSize)) != 0)
        return KeychainResult::failure(errSecAuthFailed);
    const HeldKeys::Entry entry = HeldKeys::instance().entryFor(d->path, file, header.bytes);
    const std::shared_ptr<HeldKey> &held = entry.held;
    held->header = header.bytes;
    held->key = std::move(key);
    ++held->generation;
    return {};
}

KeychainResult Keychain::readContents(QVariantMap &contents) const
{
    const std::lock_guard guard(d->mutex);
    Private::Sealing sealing;
    return d->load(contents, &sealing);
}

KeychainResult Keychain::modifyContents(const std::function<KeychainResult(QVariantMap &)> &change)
{
    const std::lock_guard guard(d->mutex);
    if (d->keyFileStore) {
        if (KeychainResult made = makeKeychainFolder(d->path); !made.ok())
            return made;
    } else if (!QFileInfo::exists(d->path)) {
        return KeychainResult::failure(errSecNoSuchKeychain);
    }
    if (KeychainResult writable = checkWritable(d->path); !writable.ok())
        return writable;
    const SidecarFileLock lock(d->path);
    if (!lock.isHeld())
        return KeychainResult::failure(errSecNotAvailable, lock.failure());
    QVariantMap contents;
    Private::Sealing sealing;
    if (KeychainResult result = d->load(contents, &sealing); !result.ok())
        return result;
    if (KeychainResult result = change(contents); !result.ok())
        return result;

    const bool keyFile = sealing.format == StoreFormat::KeyFile;
    if (keyFile) {
        // The first change of a new store makes its key.
        if (KeychainResult result = readStoreKey(d->path, true, &sealing.key); !result.ok())
            return result;
    }
    ZUNOError error;
    QByteArray plain = propertyListToXml(contents, &error);
    if (plain.isEmpty())
        return KeychainResult::failure(errSecParam, error.localizedDescription());
    const QByteArray sealed = sealStore(plain, sealing.key, keyFile ? kKeyFileMagic : sealing.header);
    wipeArray(plain);
    if (sealed.isEmpty())
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("Unable to encrypt the keychain"));
    // A file that no reader would read is never written: the keychain stays as it was.
    if (sealed.size() > kLargestKeychain)
        return KeychainResult::failure(errSecParam,
                                       QStringLiteral("The keychain '%1' would be larger than %2 MiB")
                                           .arg(d->path)
                                           .arg(kLargestKeychain >> 20));
    // An empty store file of mode 0600 first, so that the replacement keeps that mode.
    if (keyFile) {
        UniqueDescriptor prepared(::open(QFile::encodeName(d->path).constData(),
                                         O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!prepared.isOpen())
            return keychainIoFailure(QStringLiteral("Unable to create the keychain"), d->path);
    }
    if (!writeFileAtomically(d->path, sealed, NewFileMode::Private, &error)) {
        d->dropCache();
        return KeychainResult::failure(errSecIO, error.localizedDescription());
    }

    // What was written is what the next read would decrypt.
    d->dropCache();
    UniqueDescriptor written;
    StoreFingerprint fingerprint;
    QString reason;
    if (openStore(d->path, &written, &fingerprint, &reason) != StoreOpen::Opened ||
        fingerprint.head != sealed.left(kHeadSize) || fingerprint.tail != sealed.right(kStoreTagSize))
        return {};
    // The held key now belongs to the file just written.
    if (sealing.held)
        HeldKeys::instance().entryFor(d->path, fingerprint.file, sealing.header);
    d->keep(contents, fingerprint, sealing);
    return {};
}

} // namespace zuno::platform
