#pragma once
// A key pair of the keychain library, as key-pair generation answers it.

#include "agent/ZUNOSecurity/ZUNOSecurityKey.h"

#include <memory>

namespace zuno::agent {

class ZUNOSecurityKeyPair {
public:
    ZUNOSecurityKeyPair(std::shared_ptr<ZUNOSecurityKey> privateKey,
                        std::shared_ptr<ZUNOSecurityKey> publicKey)
        : m_privateKey(std::move(privateKey)), m_publicKey(std::move(publicKey))
    {
    }

    std::shared_ptr<ZUNOSecurityKey> privateKey() const { return m_privateKey; }
    std::shared_ptr<ZUNOSecurityKey> publicKey() const { return m_publicKey; }

    // The public key's SubjectPublicKeyInfo, DER without armour.
    QByteArray exportPublicKey(ZUNOError *error = nullptr) const;
    // The private key as encrypted PKCS#8 PEM under the password.
    QByteArray exportPrivateKeyWithPassword(const QString &password, ZUNOError *error = nullptr) const;

private:
    std::shared_ptr<ZUNOSecurityKey> m_privateKey;
    std::shared_ptr<ZUNOSecurityKey> m_publicKey;
};

} // namespace zuno::agent
