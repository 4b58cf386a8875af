#pragma once
// Keychain files: generic passwords, certificates and keys in one encrypted file, with
// identities found by pairing a certificate with the private key of its public key. A
// keychain's key comes from one of two sources: a password (the key derived with scrypt; the
// keychain is locked until it is unlocked with the password) or a key file beside it,
// "<file>.key" (FileKeychain's store: unlocked whenever that file can be read).
// docs/keychain-format.md describes both files.
//
// Lock state belongs to the process and the file: unlocking holds the derived key for every
// handle on that file in this process, locking wipes it. Changes are read-modify-writes under
// a lock beside the file ("<file>.lock", 5 seconds at most, then errSecNotAvailable) that
// replace the file atomically, so several processes share a keychain and a failed change
// leaves the old file whole. Reads take no lock and decrypt the file again only when it
// changed. Nothing is logged, and no error carries item data.
//
// The file's owner and mode are its protection: the access objects recorded with the
// keychain and its keys say who should use them, but nothing here enforces them.
//
// A handle may be used from several threads.

#include "platform/KeychainBackend.h"
#include "platform/SecretBytes.h"
#include "platform/SecurityObjects.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace zuno::platform {

// The keys and values of item attribute and query dictionaries. Any other key answers
// errSecParam.
namespace KeychainQuery {
inline const QString Class = QStringLiteral("class");
inline const QString ClassGenericPassword = QStringLiteral("genp");
inline const QString ClassCertificate = QStringLiteral("cert");
inline const QString ClassKey = QStringLiteral("keys");
inline const QString ClassIdentity = QStringLiteral("idnt");
// MatchLimitOne (the default: the first match as one value) or MatchLimitAll (a list).
inline const QString MatchLimit = QStringLiteral("m_Limit");
inline const QString MatchLimitOne = QStringLiteral("m_LimitOne");
inline const QString MatchLimitAll = QStringLiteral("m_LimitAll");
// The keychains to search, or the one to add to (UseKeychain): paths, which must name this
// keychain.
inline const QString MatchSearchList = QStringLiteral("m_SearchList");
inline const QString UseKeychain = QStringLiteral("u_Keychain");
// What each match gives (true to ask): the reference (a KeychainItem for a generic password,
// a Certificate, SecurityKey or Identity), the data (the secret, the certificate's DER, a
// public key's DER; never a private key's) and the attributes. One asked for gives that value;
// several give a map of the attributes with ValueRef and ValueData beside them. None: the
// status alone.
inline const QString ReturnRef = QStringLiteral("r_Ref");
inline const QString ReturnData = QStringLiteral("r_Data");
inline const QString ReturnAttributes = QStringLiteral("r_Attributes");
// The item itself (a value read from this keychain: its item; else an item with the same
// content) and the item's data.
inline const QString ValueRef = QStringLiteral("v_Ref");
inline const QString ValueData = QStringLiteral("v_Data");
inline const QString Service = QStringLiteral("svce");
inline const QString Account = QStringLiteral("acct");
inline const QString Label = QStringLiteral("labl");
} // namespace KeychainQuery

// A trusted application of an access object: a program's path and the SHA-256 of its file
// when the entry was made.
struct TrustedApplication {
    QString path;
    QByteArray sha256;

    // errSecParam when path is not an existing regular file (a link to one counts).
    static KeychainResult fromPath(const QString &path, TrustedApplication *application);
    bool operator==(const TrustedApplication &other) const = default;
};

// Who may use a keychain or a key without being asked: a descriptor, trusted applications,
// an owner (user, group and the platform's owner type) and whether any operation is allowed.
struct KeychainAccess {
    QString descriptor;
    QList<TrustedApplication> applications;
    // -1: no owner.
    qint64 ownerUid = -1;
    qint64 ownerGid = -1;
    int ownerType = 0;
    bool anyOperation = false;

    // Owned by user 0 and group 0, owner type 1 (the user id alone decides), any operation.
    static KeychainAccess onlyRoot();
    // The access with descriptor that trusts the programs at paths, in their order; the first
    // path that fails TrustedApplication::fromPath ends it with that failure.
    static KeychainResult forApplications(const QStringList &paths, const QString &descriptor,
                                          KeychainAccess *access);
    // The stored form, and the access of a stored form (an empty one for anything else).
    QVariantMap toPropertyList() const;
    static KeychainAccess fromPropertyList(const QVariant &stored);
    bool isEmpty() const { return *this == KeychainAccess(); }
    bool operator==(const KeychainAccess &other) const = default;
};

// The bits of Keychain::status().
enum KeychainStatusBits : quint32 {
    KeychainUnlocked = 1,
    KeychainReadable = 2,
    KeychainWritable = 4,
};

// What Keychain::generateKeyPair makes.
struct KeyPairRequest {
    int bits = 2048;
    QString privateLabel;
    QString publicLabel;
    KeychainAccess access;
};

class Keychain : public KeychainBackend {
    struct Made {};

public:
    // A handle on the keychain file at path; the file need not be there (status(), unlock()
    // and every item call then answer errSecNoSuchKeychain).
    static std::shared_ptr<Keychain> open(const QString &path);
    // A new password keychain at path (mode 0600; a missing folder is made with mode 0700),
    // holding only access, unlocked. errSecDuplicateKeychain when a file is there already.
    static std::shared_ptr<Keychain> create(const QString &path, const SecretBytes &password,
                                            const KeychainAccess &access, KeychainResult *result = nullptr);
    // The key-file store of FileKeychain: empty while the file is missing, made with a new key
    // file by its first change.
    static std::shared_ptr<Keychain> openKeyFileStore(const QString &path);

    // Through the functions above only.
    Keychain(Made, const QString &path, bool keyFileStore);
    ~Keychain() override;
    Keychain(const Keychain &) = delete;
    Keychain &operator=(const Keychain &) = delete;

    QString path() const;
    // KeychainStatusBits: unlocked, and the file readable and writable for this process.
    KeychainResult status(quint32 *status) const;
    // Wipes the key this process holds for the file (a key-file keychain holds none).
    KeychainResult lock();
    // Derives the key from password (its bytes as given) and holds it. password null: none
    // given, errSecInteractionNotAllowed (there is nobody to ask); errSecAuthFailed for a
    // wrong one. A key-file keychain needs no password and unlocks when its key can be read.
    KeychainResult unlock(const SecretBytes *password);
    // The access object the keychain was created with; an empty one when it has none.
    KeychainResult access(KeychainAccess *access) const;

    // Generic passwords (KeychainBackend), unique on service and account. A reference whose
    // item is gone answers errSecInvalidItemRef.
    KeychainResult findGenericPassword(const QString &service, const QString &account,
                                       KeychainItem *item) override;
    KeychainResult addGenericPassword(const QString &service, const QString &account,
                                      const QByteArray &secret) override;
    KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) override;
    KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) override;
    // Deletes the item of any class that reference names.
    KeychainResult deleteItem(const QByteArray &reference);

    // Adds the item that attributes describe: a generic password (Service, Account, Label,
    // ValueData), a certificate (ValueRef or its DER as ValueData; Label, else its common
    // name) or a key (ValueRef, Label). errSecDuplicateItem when it is there already; the
    // Return keys give the added item as copyMatching would.
    KeychainResult addItem(const QVariantMap &attributes, QVariant *result = nullptr);
    // The items of a class that match the other keys, as the Return keys ask: errSecItemNotFound
    // when none does, errSecInvalidItemRef for the reference of an item that is gone.
    KeychainResult copyMatching(const QVariantMap &query, QVariant *result);
    // Deletes every matching item; an identity deletes its certificate and its private key.
    KeychainResult deleteMatching(const QVariantMap &query);
    // A new RSA key pair, both keys stored with their labels and the access in one change.
    KeychainResult generateKeyPair(const KeyPairRequest &request, SecurityKey *publicKey,
                                   SecurityKey *privateKey);

    // The scrypt cost (log2 of N) of the keychains create() makes from now on; 15 unless a
    // test lowers it to make its keychains fast.
    static void setNewKeychainCostForTesting(int log2N);
    static constexpr int kDefaultKeychainCost = 15;
    // How many times the process has derived a key from a password.
    static quint64 keyDerivationsForTesting();

private:
    struct Private;
    // The decrypted property list {"Version", "Items", "Access"}.
    KeychainResult readContents(QVariantMap &contents) const;
    // Runs change on the contents under the lock (the handle's, then the lock file's) and
    // writes them back when it succeeds. change is this class's own edit of the dictionary: it
    // calls out to nothing.
    KeychainResult modifyContents(const std::function<KeychainResult(QVariantMap &)> &change);
    KeychainResult readItems(QVariantList &items) const;
    KeychainResult modifyItems(const std::function<KeychainResult(QVariantList &)> &change);
    // The reference value of a stored item (a Certificate, SecurityKey or KeychainItem).
    static QVariant referenceOf(const QVariantMap &item);
    static QVariantMap keyItem(const SecurityKey &key, const QString &label, const KeychainAccess &access);

    std::unique_ptr<Private> d;
};

} // namespace zuno::platform

Q_DECLARE_METATYPE(zuno::platform::KeychainItem)
