#pragma once
// One keychain file of the keychain library, over the platform's keychain store: open or
// create, lock state, unlock, certificates, identities, trust settings, key-pair generation,
// and generic item add, delete and search. Every failing status becomes an error of the
// library (ZUNOSecurityError) with the store's text for it.

#include "agent/ZUNOSecurity/ZUNOSecurityAccess.h"
#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"
#include "agent/ZUNOSecurity/ZUNOSecurityIdentity.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeyPair.h"
#include "platform/KeychainStore.h"
#include "platform/SecretBytes.h"
#include "platform/ZUNOError.h"

#include <QList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::agent {

// The common name that marks the management server's own CA.
inline const QString ZUNOSecurityServerCaName = QStringLiteral("VRQ Built-in Certificate Authority");

class ZUNOSecurityKeychain {
public:
    // Shares the store's keychain.
    explicit ZUNOSecurityKeychain(std::shared_ptr<platform::Keychain> reference)
        : m_reference(std::move(reference))
    {
    }

    // A keychain for the file at path, also when none is there yet (a caller that needs the
    // file tests for it first).
    static std::shared_ptr<ZUNOSecurityKeychain> loadKeychainAtPath(const QString &path,
                                                                    ZUNOError *error = nullptr);
    // A new keychain file at path protected by the password's UTF-8 bytes, with access as its
    // initial access (none: no access object); none and the status's error otherwise.
    static std::shared_ptr<ZUNOSecurityKeychain> createKeychainAtPath(const QString &path,
                                                                      const QString &password,
                                                                      const ZUNOSecurityAccess *access,
                                                                      ZUNOError *error = nullptr);
    // The same with the password's bytes as they are.
    static std::shared_ptr<ZUNOSecurityKeychain> createKeychainAtPath(const QString &path,
                                                                      const platform::SecretBytes &password,
                                                                      const ZUNOSecurityAccess *access,
                                                                      ZUNOError *error = nullptr);

    std::shared_ptr<platform::Keychain> reference() const { return m_reference; }
    void setReference(std::shared_ptr<platform::Keychain> reference) { m_reference = std::move(reference); }

    QString path() const { return m_reference->path(); }
    // Clears the error first; true when the keychain is locked, and also (with the status's
    // error) when its state cannot be read, such as when its file has gone.
    bool isLocked(ZUNOError *error = nullptr) const;
    bool lock(ZUNOError *error = nullptr);
    // Unlocks with the password's UTF-8 bytes; a null password is none, which nobody can be
    // asked for here: -25308.
    bool unlockWithPassword(const QString &password, ZUNOError *error = nullptr);
    // The same with the password's bytes as they are; nullptr is none.
    bool unlockWithPassword(const platform::SecretBytes *password, ZUNOError *error = nullptr);

    // Every certificate (identity) of this keychain; none with the search's error, -25300
    // when there is none.
    std::optional<QList<std::shared_ptr<ZUNOSecurityCertificate>>>
    allCertificates(ZUNOError *error = nullptr) const;
    std::optional<QList<std::shared_ptr<ZUNOSecurityIdentity>>>
    allIdentities(ZUNOError *error = nullptr) const;
    // The device identities in the order found; empty, with the search's error when it failed.
    QList<std::shared_ptr<ZUNOSecurityIdentity>> allDeviceIdentities(ZUNOError *error = nullptr) const;
    // The first device identity; none with the search's error, or -25300 when no identity is
    // a device identity.
    std::shared_ptr<ZUNOSecurityIdentity> firstDeviceIdentity(ZUNOError *error = nullptr) const;

    // Adding a certificate that is there already succeeds.
    bool addCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    bool removeCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // Removes the identity's certificate and its private key.
    bool removeIdentity(const ZUNOSecurityIdentity &identity, ZUNOError *error = nullptr);
    // Trusts the certificate fully in the system, else the administrator, else the user domain
    // (the first that succeeds); the user domain's error when all three fail.
    bool trustCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // addCertificate, then trustCertificate only when that succeeded.
    bool addAndTrustZunoCACertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error = nullptr);
    // Removes every certificate whose common name contains ZUNOSecurityServerCaName
    // (case-sensitive); false with the search's error for a keychain without certificates,
    // and with the last failure's error when a removal failed (the others still go).
    bool removeAllZunoCACertificates(ZUNOError *error = nullptr);
    // A new RSA pair of 2048 bits in this keychain, labelled "Private key" and "Public key",
    // both with root-only access.
    std::shared_ptr<ZUNOSecurityKeyPair> generateKeyPair(ZUNOError *error = nullptr);

    // Adds an item (platform::KeychainQuery keys); a duplicate counts as success.
    bool addItem(const QVariantMap &attributes, ZUNOError *error = nullptr);
    bool deleteItem(const QVariantMap &query, ZUNOError *error = nullptr);
    // The matches of query, each converted by conversionBlock, in order: one value counts as
    // a list of one. None with the status's error, -25300 included.
    template <typename T>
    std::optional<QList<T>> searchForItems(const QVariantMap &query,
                                           const std::function<T(const QVariant &)> &conversionBlock,
                                           ZUNOError *error = nullptr) const
    {
        const std::optional<QVariantList> found = searchForValues(query, error);
        if (!found)
            return std::nullopt;
        QList<T> converted;
        for (const QVariant &value : *found)
            converted.append(conversionBlock(value));
        return converted;
    }

    // The trust settings of certificate in domain (platform/TrustSettings.h); the status as it came.
    static int setTrustSettingsWithCert(const platform::Certificate &certificate, int domain,
                                        const QVariant &trustSettings);

private:
    std::optional<QVariantList> searchForValues(const QVariantMap &query, ZUNOError *error) const;
    QVariantMap searchOfClass(const QString &itemClass) const;

    std::shared_ptr<platform::Keychain> m_reference;
};

} // namespace zuno::agent
