#pragma once
// The values a keychain holds and hands out: X.509 certificates, RSA keys and identities (a
// certificate with the private key of its public key), and the transform that signs with a
// private key. Values are immutable and share their data when copied, so a copy is a second
// reference to the same object. A value read from a keychain remembers its item there
// (itemReference()), which is how the keychain finds the item again.

#include "platform/KeychainBackend.h"
#include "platform/SecretBytes.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

namespace zuno::platform {

// The domain of the errors of the signing transform, which carry the crypto library's text.
inline const QString SecurityErrorDomain = QStringLiteral("com.zunosoftware.platform.security");

// The keys of one subject-name component in Certificate::subjectComponents().
inline const QString CertificatePropertyLabel = QStringLiteral("label");
inline const QString CertificatePropertyValue = QStringLiteral("value");

enum class KeyClass { Public = 0, Private = 1 };

// External formats of SecurityKey::exportKey.
enum KeyExportFormat : int {
    // A public key's SubjectPublicKeyInfo: DER, or PEM ("PUBLIC KEY") when a pass phrase is given.
    KeyExportOpenSsl = 1,
    // A private key as encrypted PKCS#8 PEM ("ENCRYPTED PRIVATE KEY"); needs a pass phrase.
    KeyExportWrappedPkcs8 = 5,
};

class SecurityKey;

class Certificate {
public:
    Certificate() = default;
    // The certificate of DER bytes; a null certificate when they are not one.
    static Certificate fromDer(const QByteArray &der);

    bool isNull() const { return !m_data; }
    QByteArray der() const;
    // The subject's components in their encoded order, each a map with the component's short
    // name (or dotted number) under CertificatePropertyLabel and its text under
    // CertificatePropertyValue; empty for a subject without components.
    QVariantList subjectComponents() const;
    // The text of the subject's last common-name component; null when there is none.
    QString commonName() const;
    // DER of the subject and issuer names and of the serial number.
    QByteArray subjectName() const;
    QByteArray issuerName() const;
    QByteArray serialNumber() const;
    // SHA-1 of the public key's bits, equal to SecurityKey::applicationLabel() of its keys.
    QByteArray publicKeyHash() const;
    SecurityKey publicKey() const;

    // The keychain item this value was read from; empty for one made from bytes.
    QByteArray itemReference() const { return m_itemReference; }

    // Equal DER.
    bool operator==(const Certificate &other) const;

private:
    friend class Keychain;
    struct Data;
    std::shared_ptr<const Data> m_data;
    QByteArray m_itemReference;
};

class SecurityKey {
public:
    SecurityKey() = default;
    // A public key from SubjectPublicKeyInfo DER or a private key from PKCS#8 DER; null when
    // the bytes are not such a key.
    static SecurityKey fromDer(KeyClass keyClass, const QByteArray &der);
    // A new RSA key pair (exponent 65537); errSecInternalComponent when none can be made.
    static KeychainResult generateRsaPair(int bits, SecurityKey *publicKey, SecurityKey *privateKey);

    bool isNull() const { return !m_data; }
    KeyClass keyClass() const { return m_keyClass; }
    // "RSA", or the algorithm's short name.
    QString keyType() const;
    int bits() const;
    // SHA-1 of the public key's bits, the same for both keys of a pair.
    QByteArray applicationLabel() const;
    // The key's label in its keychain; null for a key not read from one.
    QString label() const { return m_label; }
    QByteArray itemReference() const { return m_itemReference; }

    // KeyExportOpenSsl of a public key, or KeyExportWrappedPkcs8 of a private key with a
    // pass phrase that is not empty (its bytes as given; AES-256-CBC, PBKDF2 with
    // HMAC-SHA256). passphrase null: none given. errSecPassphraseRequired for a wrapped export
    // without a pass phrase, errSecUnsupportedFormat for any other format or key class: a
    // private key never leaves unencrypted.
    KeychainResult exportKey(int format, const SecretBytes *passphrase, QByteArray *exported) const;

private:
    friend class Certificate;
    friend class Keychain;
    friend class SignTransform;
    struct Data;
    // The DER the keychain stores: SubjectPublicKeyInfo or PKCS#8.
    QByteArray storedForm() const;

    std::shared_ptr<const Data> m_data;
    KeyClass m_keyClass = KeyClass::Public;
    QString m_label;
    QByteArray m_itemReference;
};

// A certificate with the private key of its public key.
class Identity {
public:
    Identity() = default;
    Identity(const Certificate &certificate, const SecurityKey &privateKey)
        : m_certificate(certificate), m_privateKey(privateKey)
    {
    }

    bool isNull() const { return m_certificate.isNull() || m_privateKey.isNull(); }
    Certificate certificate() const { return m_certificate; }
    SecurityKey privateKey() const { return m_privateKey; }

private:
    Certificate m_certificate;
    SecurityKey m_privateKey;
};

// The attribute names and values of SignTransform.
namespace SignTransformAttribute {
inline const QString Input = QStringLiteral("Input");               // the data, QByteArray
inline const QString Padding = QStringLiteral("Padding");           // PaddingPkcs1
inline const QString DigestType = QStringLiteral("DigestType");     // DigestSha2
inline const QString DigestLength = QStringLiteral("DigestLength"); // 256
inline const QString PaddingPkcs1 = QStringLiteral("PKCS1");
inline const QString DigestSha2 = QStringLiteral("SHA2");
} // namespace SignTransformAttribute

// Signs data with a private key: RSA with PKCS#1 v1.5 padding over the SHA-256 digest. The
// attributes are set one at a time, then the transform runs. Its failures are errors of
// SecurityErrorDomain.
class SignTransform {
public:
    // nullptr and the error when the key cannot sign (null, or not a private key).
    static std::unique_ptr<SignTransform> create(const SecurityKey &privateKey, ZUNOError *error = nullptr);

private:
    struct Made {};

public:
    // Through create() only.
    SignTransform(Made, const SecurityKey &privateKey) : m_key(privateKey) {}

    // Fails on an unknown name or a value other than the one the transform supports.
    bool setAttribute(const QString &name, const QVariant &value, ZUNOError *error = nullptr);
    // The signature of the input; a null array and the error when there is no input or the
    // signature fails.
    QByteArray execute(ZUNOError *error = nullptr) const;

private:
    SecurityKey m_key;
    QByteArray m_input;
    bool m_hasInput = false;
};

} // namespace zuno::platform

Q_DECLARE_METATYPE(zuno::platform::Certificate)
Q_DECLARE_METATYPE(zuno::platform::SecurityKey)
Q_DECLARE_METATYPE(zuno::platform::Identity)
