#include "testing/TestCertificates.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace zuno::testing {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

struct Made {
    Key key{nullptr, &EVP_PKEY_free};
    Certificate certificate{nullptr, &X509_free};
};

void require(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    require(key != nullptr, "key");
    return key;
}

void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

constexpr long Day = 86400L;

// A certificate for commonName, signed by the issuer (itself when issuer is null), valid
// between the two offsets from now in seconds.
Made makeCertificate(const char *commonName, const Made *issuer, bool isCa, const char *subjectAltName,
                     long validFrom = -3600, long validUntil = Day * 30)
{
    static long serial = 1;
    Made made;
    made.key = newKey();
    made.certificate.reset(X509_new());
    X509 *certificate = made.certificate.get();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate), validUntil);
    X509_set_pubkey(certificate, made.key.get());
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("ZUNO Tests"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName),
                               -1, -1, 0);
    X509 *issuerCertificate = issuer ? issuer->certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    addExtension(certificate, issuerCertificate, NID_basic_constraints,
                 isCa ? "critical,CA:TRUE" : "CA:FALSE");
    if (isCa)
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (subjectAltName)
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, subjectAltName);
    EVP_PKEY *signingKey = issuer ? issuer->key.get() : made.key.get();
    require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signature");
    return made;
}

template <typename Write> QByteArray pem(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(write(bio.get()) == 1, "PEM");
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

TestIdentity identityOf(const Made &made)
{
    const QByteArray certificate =
        pem([&](BIO *bio) { return PEM_write_bio_X509(bio, made.certificate.get()); });
    const QByteArray key = pem([&](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, made.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return TestIdentity{QSslCertificate(certificate, QSsl::Pem), QSslKey(key, QSsl::Ec, QSsl::Pem)};
}

const char *const ServerNames = "DNS:localhost,IP:127.0.0.1";

} // namespace

TestCertificates::TestCertificates()
{
    const Made ca = makeCertificate("ZUNO Test CA", nullptr, true, nullptr);
    m_ca = identityOf(ca);
    m_caSignedServer = identityOf(makeCertificate("localhost", &ca, false, ServerNames));
    m_selfSignedServer = identityOf(makeCertificate("localhost", nullptr, false, ServerNames));
    m_client = identityOf(makeCertificate("ZUNO Test Client", &ca, false, nullptr));
    m_expiredServer = identityOf(makeCertificate("localhost", &ca, false, ServerNames, -2 * Day, -Day));
    m_wrongHostServer = identityOf(makeCertificate("wrong.example", &ca, false, "DNS:wrong.example"));
}

ScopedTrustedCa::ScopedTrustedCa(const QSslCertificate &ca)
    : m_previous(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_previous;
    trusting.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

ScopedTrustedCa::~ScopedTrustedCa()
{
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

} // namespace zuno::testing
