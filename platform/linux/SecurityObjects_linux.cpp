#include "platform/SecurityObjects.h"

// Certificates, keys and signatures on libcrypto.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace zuno::platform {

struct Certificate::Data {
    Data(X509 *certificate, const QByteArray &encoded) : x509(certificate), der(encoded) {}
    ~Data() { X509_free(x509); }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    X509 *x509;
    QByteArray der;
};

struct SecurityKey::Data {
    explicit Data(EVP_PKEY *key) : pkey(key) {}
    ~Data() { EVP_PKEY_free(pkey); }
    Data(const Data &) = delete;
    Data &operator=(const Data &) = delete;
    EVP_PKEY *pkey;
};

namespace {

using MemoryBio = std::unique_ptr<BIO, decltype(&BIO_free)>;

// What an i2d function writes into the buffer it allocates; empty when it fails.
template <typename Encode> QByteArray encodedBy(Encode encode)
{
    unsigned char *encoded = nullptr;
    const int length = encode(&encoded);
    if (length <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char *>(encoded), length);
    OPENSSL_free(encoded);
    return bytes;
}

template <typename Write> QByteArray writtenToBio(Write write)
{
    MemoryBio bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1)
        return {};
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(length));
}

// SubjectPublicKeyInfo DER of a key's public part.
QByteArray publicKeyInfo(EVP_PKEY *key)
{
    return encodedBy([&](unsigned char **out) { return i2d_PUBKEY(key, out); });
}

QString textOf(const ASN1_STRING *string)
{
    unsigned char *utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, string);
    if (length < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), length);
    OPENSSL_free(utf8);
    return text;
}

QByteArray sha1OfKeyBits(const X509_PUBKEY *publicKey)
{
    const unsigned char *bits = nullptr;
    int length = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!publicKey || X509_PUBKEY_get0_param(nullptr, &bits, &length, nullptr, publicKey) != 1 ||
        EVP_Digest(bits, size_t(length), digest, &digestLength, EVP_sha1(), nullptr) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(digest), int(digestLength));
}

// The crypto library's text of its latest failure on this thread, which it then forgets.
QString cryptoFailureText()
{
    const unsigned long code = ERR_peek_last_error();
    char text[256] = {};
    if (code != 0)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return code != 0 ? QString::fromUtf8(text) : QStringLiteral("The signature could not be made.");
}

ZUNOError transformError(const QString &message)
{
    return ZUNOError::withMessage(SecurityErrorDomain, errSecParam, message);
}

} // namespace

// ---- Certificate ------------------------------------------------------------------------

Certificate Certificate::fromDer(const QByteArray &der)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    const unsigned char *end = bytes;
    X509 *x509 = d2i_X509(nullptr, &end, long(der.size()));
    Certificate certificate;
    // Bytes after the certificate make the whole no certificate.
    if (x509 && end == bytes + der.size())
        certificate.m_data = std::make_shared<const Data>(x509, der);
    else
        X509_free(x509);
    ERR_clear_error();
    return certificate;
}

QByteArray Certificate::der() const
{
    return m_data ? m_data->der : QByteArray();
}

QVariantList Certificate::subjectComponents() const
{
    QVariantList components;
    if (!m_data)
        return components;
    const X509_NAME *subject = X509_get_subject_name(m_data->x509);
    for (int i = 0; i < X509_NAME_entry_count(subject); ++i) {
        const X509_NAME_ENTRY *entry = X509_NAME_get_entry(subject, i);
        const ASN1_OBJECT *object = X509_NAME_ENTRY_get_object(entry);
        const int nid = OBJ_obj2nid(object);
        QString label;
        if (nid != NID_undef) {
            label = QString::fromLatin1(OBJ_nid2sn(nid));
        } else {
            char dotted[128] = {};
            OBJ_obj2txt(dotted, sizeof dotted, object, 1);
            label = QString::fromLatin1(dotted);
        }
        components.append(QVariantMap{{CertificatePropertyLabel, label},
                                      {CertificatePropertyValue, textOf(X509_NAME_ENTRY_get_data(entry))}});
    }
    return components;
}

QString Certificate::commonName() const
{
    if (!m_data)
        return QString();
    const X509_NAME *subject = X509_get_subject_name(m_data->x509);
    int last = -1;
    for (int i = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); i >= 0;
         i = X509_NAME_get_index_by_NID(subject, NID_commonName, i))
        last = i;
    if (last < 0)
        return QString();
    return textOf(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last)));
}

QByteArray Certificate::subjectName() const
{
    if (!m_data)
        return {};
    return encodedBy(
        [&](unsigned char **out) { return i2d_X509_NAME(X509_get_subject_name(m_data->x509), out); });
}

QByteArray Certificate::issuerName() const
{
    if (!m_data)
        return {};
    return encodedBy(
        [&](unsigned char **out) { return i2d_X509_NAME(X509_get_issuer_name(m_data->x509), out); });
}

QByteArray Certificate::serialNumber() const
{
    if (!m_data)
        return {};
    return encodedBy(
        [&](unsigned char **out) { return i2d_ASN1_INTEGER(X509_get0_serialNumber(m_data->x509), out); });
}

QByteArray Certificate::publicKeyHash() const
{
    return m_data ? sha1OfKeyBits(X509_get_X509_PUBKEY(m_data->x509)) : QByteArray();
}

SecurityKey Certificate::publicKey() const
{
    SecurityKey key;
    EVP_PKEY *pkey = m_data ? X509_get_pubkey(m_data->x509) : nullptr;
    if (pkey)
        key.m_data = std::make_shared<const SecurityKey::Data>(pkey);
    ERR_clear_error();
    return key;
}

bool Certificate::operator==(const Certificate &other) const
{
    return der() == other.der();
}

// ---- SecurityKey ------------------------------------------------------------------------

SecurityKey SecurityKey::fromDer(KeyClass keyClass, const QByteArray &der)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
    const unsigned char *end = bytes;
    EVP_PKEY *pkey = keyClass == KeyClass::Public ? d2i_PUBKEY(nullptr, &end, long(der.size()))
                                                  : d2i_AutoPrivateKey(nullptr, &end, long(der.size()));
    SecurityKey key;
    if (pkey && end == bytes + der.size()) {
        key.m_data = std::make_shared<const Data>(pkey);
        key.m_keyClass = keyClass;
    } else {
        EVP_PKEY_free(pkey);
    }
    ERR_clear_error();
    return key;
}

KeychainResult SecurityKey::generateRsaPair(int bits, SecurityKey *publicKey, SecurityKey *privateKey)
{
    EVP_PKEY *pair = EVP_RSA_gen(unsigned(bits));
    SecurityKey generated;
    if (pair)
        generated.m_data = std::make_shared<const Data>(pair);
    generated.m_keyClass = KeyClass::Private;
    // The public key is a key of its own, without the private parts.
    const SecurityKey publicPart = pair ? fromDer(KeyClass::Public, publicKeyInfo(pair)) : SecurityKey();
    ERR_clear_error();
    if (generated.isNull() || publicPart.isNull())
        return KeychainResult::failure(errSecInternalComponent,
                                       QStringLiteral("Unable to generate a key pair"));
    *publicKey = publicPart;
    *privateKey = generated;
    return {};
}

QString SecurityKey::keyType() const
{
    if (!m_data)
        return QString();
    const int id = EVP_PKEY_get_base_id(m_data->pkey);
    return id == EVP_PKEY_RSA ? QStringLiteral("RSA") : QString::fromLatin1(OBJ_nid2sn(id));
}

int SecurityKey::bits() const
{
    return m_data ? EVP_PKEY_get_bits(m_data->pkey) : 0;
}

QByteArray SecurityKey::applicationLabel() const
{
    X509_PUBKEY *publicKey = nullptr;
    if (!m_data || X509_PUBKEY_set(&publicKey, m_data->pkey) != 1)
        return {};
    const QByteArray label = sha1OfKeyBits(publicKey);
    X509_PUBKEY_free(publicKey);
    return label;
}

QByteArray SecurityKey::storedForm() const
{
    if (!m_data)
        return {};
    if (m_keyClass == KeyClass::Public)
        return publicKeyInfo(m_data->pkey);
    PKCS8_PRIV_KEY_INFO *info = EVP_PKEY2PKCS8(m_data->pkey);
    const QByteArray bytes =
        info ? encodedBy([&](unsigned char **out) { return i2d_PKCS8_PRIV_KEY_INFO(info, out); })
             : QByteArray();
    PKCS8_PRIV_KEY_INFO_free(info);
    return bytes;
}

KeychainResult SecurityKey::exportKey(int format, const SecretBytes *passphrase, QByteArray *exported) const
{
    if (!m_data)
        return KeychainResult::failure(errSecParam);
    QByteArray bytes;
    if (format == KeyExportOpenSsl && m_keyClass == KeyClass::Public) {
        bytes = passphrase ? writtenToBio([&](BIO *bio) { return PEM_write_bio_PUBKEY(bio, m_data->pkey); })
                           : publicKeyInfo(m_data->pkey);
    } else if (format == KeyExportWrappedPkcs8 && m_keyClass == KeyClass::Private) {
        if (!passphrase || passphrase->isEmpty())
            return KeychainResult::failure(errSecPassphraseRequired);
        bytes = writtenToBio([&](BIO *bio) {
            return PEM_write_bio_PKCS8PrivateKey(bio, m_data->pkey, EVP_aes_256_cbc(), passphrase->data(),
                                                 int(passphrase->size()), nullptr, nullptr);
        });
    } else {
        return KeychainResult::failure(errSecUnsupportedFormat);
    }
    ERR_clear_error();
    if (bytes.isEmpty())
        return KeychainResult::failure(errSecInternalComponent, QStringLiteral("Unable to export the key"));
    *exported = bytes;
    return {};
}

// ---- SignTransform ----------------------------------------------------------------------

std::unique_ptr<SignTransform> SignTransform::create(const SecurityKey &privateKey, ZUNOError *error)
{
    if (privateKey.isNull() || privateKey.keyClass() != KeyClass::Private) {
        setError(error, transformError(QStringLiteral("A signature needs a private key.")));
        return nullptr;
    }
    return std::make_unique<SignTransform>(Made{}, privateKey);
}

bool SignTransform::setAttribute(const QString &name, const QVariant &value, ZUNOError *error)
{
    using namespace SignTransformAttribute;
    bool supported = false;
    if (name == Input) {
        supported = value.typeId() == QMetaType::QByteArray;
        if (supported) {
            m_input = value.toByteArray();
            m_hasInput = true;
        }
    } else if (name == Padding) {
        supported = value.toString() == PaddingPkcs1;
    } else if (name == DigestType) {
        supported = value.toString() == DigestSha2;
    } else if (name == DigestLength) {
        bool isNumber = false;
        supported = value.toInt(&isNumber) == 256 && isNumber;
    } else {
        setError(error,
                 transformError(QStringLiteral("The signing transform has no attribute %1.").arg(name)));
        return false;
    }
    if (!supported)
        setError(error,
                 transformError(
                     QStringLiteral("The signing transform does not support this value of %1.").arg(name)));
    return supported;
}

QByteArray SignTransform::execute(ZUNOError *error) const
{
    if (!m_hasInput) {
        setError(error, transformError(QStringLiteral("The signing transform has no input.")));
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_PKEY_CTX *keyContext = nullptr;
    size_t length = 0;
    const auto *input = reinterpret_cast<const unsigned char *>(m_input.constData());
    EVP_PKEY *pkey = m_key.m_data->pkey;
    const bool sized = context &&
                       EVP_DigestSignInit(context.get(), &keyContext, EVP_sha256(), nullptr, pkey) == 1 &&
                       (EVP_PKEY_get_base_id(pkey) != EVP_PKEY_RSA ||
                        EVP_PKEY_CTX_set_rsa_padding(keyContext, RSA_PKCS1_PADDING) == 1) &&
                       EVP_DigestSign(context.get(), nullptr, &length, input, size_t(m_input.size())) == 1;
    QByteArray signature(qsizetype(length), '\0');
    if (!sized || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                                 input, size_t(m_input.size())) != 1) {
        setError(error,
                 ZUNOError::withMessage(SecurityErrorDomain, errSecInternalComponent, cryptoFailureText()));
        return {};
    }
    signature.resize(qsizetype(length));
    return signature;
}

} // namespace zuno::platform
