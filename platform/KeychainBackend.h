#pragma once
// The user's keychain of generic-password items (service, account, secret), the stand-in for
// the platform's keychain services. Two implementations: the desktop's Secret Service when
// the session bus offers one, else an encrypted file store (FileKeychain.h).
// Status numbers follow the security framework the system was written for: 0 success,
// -25300 no such item; every other failure has a stable negative code and carries the
// backend's own message. The keychain files of KeychainStore.h answer the same statuses.

#include <QByteArray>
#include <QString>
#include <memory>

namespace zuno::platform {

enum KeychainStatus : int {
    errSecSuccess = 0,
    errSecIO = -36,
    errSecParam = -50,
    errSecUserCanceled = -128,
    errSecInternalComponent = -2070,
    errSecUnsupportedFormat = -25256,
    errSecPassphraseRequired = -25260,
    errSecNotAvailable = -25291,
    errSecReadOnly = -25292,
    errSecAuthFailed = -25293,
    errSecNoSuchKeychain = -25294,
    errSecInvalidKeychain = -25295,
    errSecDuplicateKeychain = -25296,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    errSecInvalidItemRef = -25304,
    errSecInteractionNotAllowed = -25308,
    errSecDataNotModifiable = -25317,
    errSecDecode = -26275,
};

// The standard text of a status (the one shown when a backend has no message of its own).
QString keychainStatusMessage(int status);

// The outcome of one keychain call: a status and, for a failure, its message.
struct KeychainResult {
    int status = errSecSuccess;
    QString message;

    bool ok() const { return status == errSecSuccess; }
    // A failure with the backend's message, or the status's standard text without one.
    static KeychainResult failure(int status, const QString &backendMessage = QString());
};

// One generic-password item. reference is the backend's handle of the item, valid as long
// as the item exists.
struct KeychainItem {
    QByteArray reference;
    QString service;
    QString account;
    QByteArray secret;
};

// Every call is synchronous on the caller's thread; texts travel as UTF-8.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // The first item of service whose account is account (any account when account is null);
    // fills reference, service and account of *item. errSecItemNotFound when there is none.
    virtual KeychainResult findGenericPassword(const QString &service, const QString &account,
                                               KeychainItem *item) = 0;
    virtual KeychainResult addGenericPassword(const QString &service, const QString &account,
                                              const QByteArray &secret) = 0;
    // Replaces the secret of the item; its service and account stay.
    virtual KeychainResult modifySecret(const QByteArray &reference, const QByteArray &secret) = 0;
    // Reads the whole item (secret included) by its reference.
    virtual KeychainResult copyContent(const QByteArray &reference, KeychainItem *item) = 0;

    // The process's keychain: the Secret Service when the session bus offers one at first
    // use, else the file store at "~/Library/Keychains/login.keychain" (mapped); unless a
    // test installed another.
    static KeychainBackend &instance();
    // Installs a backend (not owned); nullptr restores the system one.
    static void install(KeychainBackend *backend);
};

// The desktop's keychain through the Secret Service on the session bus (its default
// collection); nullptr and the failure in *result when no service answers.
std::unique_ptr<KeychainBackend> openSecretServiceKeychain(KeychainResult *result = nullptr);

} // namespace zuno::platform
