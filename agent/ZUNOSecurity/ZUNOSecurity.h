#pragma once
// The keychain library's entry point: one object for one keychain file, by default the login
// keychain of the effective user's home folder. It opens the keychain and unlocks it with the
// library's keychain secret (ZUNOSecurityKeychainSecret), or creates it when asked to, and
// keeps it open for later calls. Its three groups of services work on that keychain: stored
// user credentials, the device identity (certificate, key pair, signatures, the client
// credential of the HTTP client) and the management server's CA certificates.
//
// The library serves root processes: only root has the secret, so any other process can open
// no keychain that the library made, and creates none. The system keychain is a keychain of
// the store with a key file; it is never created or unlocked here, and usable exactly when
// its key file can be read.
//
// One object is used from one thread at a time.

#include "agent/ZUNONetworking/ZUNOURLCredential.h"
#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"
#include "agent/ZUNOSecurity/ZUNOSecurityError.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeyPair.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeychain.h"
#include "agent/ZUNOSecurity/ZUNOSecurityUserCredential.h"
#include "agent/ZUNOSecurity/ZUNOSecurityUserCredentialStorage.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace zuno::agent {

// The system's keychain as the system names it (the path map places it).
inline const QString ZUNOSecuritySystemKeychainPath = QStringLiteral("/Library/Keychains/System.keychain");
inline const QString ZUNOSecurityLoginKeychainPathSuffix =
    QStringLiteral("/Library/Keychains/login.keychain");

// The library's keychain password: the machine's secret for a root process, a null string for
// any other. No password is built into the library.
QString ZUNOSecurityPlainTextPasswordThisIsBad();

class ZUNOSecurity {
public:
    // The login keychain of the effective user (from the user database, never $HOME), mapped.
    ZUNOSecurity();
    // The keychain at path as given; the system keychain's name stands for its mapped place.
    explicit ZUNOSecurity(const QString &keychainPath);

    QString keychainPath() const { return m_keychainPath; }
    std::shared_ptr<ZUNOSecurityKeychain> keychain() const { return m_keychain; }
    void setKeychain(std::shared_ptr<ZUNOSecurityKeychain> keychain) { m_keychain = std::move(keychain); }
    std::shared_ptr<ZUNOSecurityUserCredentialStorage> userCredentialStorage() const
    {
        return m_userCredentialStorage;
    }

    // Opening. The held keychain is kept while it stays unlocked; a keychain file is created
    // only by generateKeyPair, and while none exists the other operations answer code 3.
    bool attemptToOpenKeychain(ZUNOError *error = nullptr);
    bool attemptToOpenOrCreateKeychain(ZUNOError *error = nullptr);
    // Whether the held keychain must be opened again: none held, locked, or its state unreadable.
    bool shouldRefreshCachedKeychainRef() const;
    bool keychainFileExists() const;
    // A new keychain file under the machine's secret, trusting this program, owner 0, group 80
    // (the host's administrators' group), mode 0600. -25308 without a secret; code 3 for the
    // system keychain, which is never made here.
    bool createKeychainFile(ZUNOError *error = nullptr);
    // Loads the keychain and, unless it is the system keychain, unlocks it with the secret;
    // a failed unlock drops it.
    bool openAndUnlockKeychain(ZUNOError *error = nullptr);

    // User credentials (ZUNOSecurityUserCredentialStorage), on an existing keychain.
    bool storeUserCredential(const ZUNOSecurityUserCredential &credential, const QString &service,
                             ZUNOError *error = nullptr);
    std::shared_ptr<ZUNOSecurityUserCredential>
    userCredentialForUsername(const QString &username, const QString &service, ZUNOError *error = nullptr);
    bool deleteUserCredentialForService(const QString &service, const QString &username,
                                        ZUNOError *error = nullptr);
    // Makes the storage once, for the keychain open at that moment.
    void createUserCredentialStorage();

    // The device identity.
    // Opens or creates the keychain, then a key pair (RSA 2048, root-only access).
    std::shared_ptr<ZUNOSecurityKeyPair> generateKeyPair(ZUNOError *error = nullptr);
    // Adds the certificate; with its private key there, the two are an identity.
    bool saveIdentityCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // Clears the error first; false without an error when there is no keychain file.
    bool isIdentityPresent(ZUNOError *error = nullptr);
    // Whether the first device identity's certificate has certificate's DER.
    bool verifyIdentityForCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // RSA, PKCS#1 v1.5, SHA-256 by the first device identity.
    QByteArray signatureOfData(const QByteArray &data, ZUNOError *error = nullptr);
    // The first device identity as a client credential, built in memory and kept nowhere.
    std::optional<ZUNOURLCredential> identityAsNSURLCredential(ZUNOError *error = nullptr);
    // Removes every device identity; true also when there is none (the error may then hold
    // the search's -25300), else false with the last failure's error.
    bool removeIdentity(ZUNOError *error = nullptr);
    bool removeIdentityCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // Verification is not provided: false, also for a correct signature.
    bool verifySignature(const QByteArray &signature, const QByteArray &data, ZUNOError *error = nullptr);

    // The management server's CA certificates.
    bool addAndTrustZunoCACertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    bool removeAllZunoCACertificates(ZUNOError *error = nullptr);

private:
    bool isSystemKeychain() const;
    std::shared_ptr<ZUNOSecurityIdentity> openedDeviceIdentity(ZUNOError *error);

    QString m_keychainPath;
    std::shared_ptr<ZUNOSecurityKeychain> m_keychain;
    std::shared_ptr<ZUNOSecurityUserCredentialStorage> m_userCredentialStorage;
};

} // namespace zuno::agent
