/*
 * Builds throwaway EC P-256 certificates with OpenSSL and hands them out as Qt objects or DER. The
 * constructor makes the test CA first, because several of the later certificates are signed with
 * its key; signing works on the OpenSSL form, and identityOf turns each result into Qt's form
 * through PEM. certificateForKey goes the other way, rebuilding the CA from its Qt form before it
 * signs a caller's public key. An OpenSSL step checked by require throws std::runtime_error when
 * it fails. ScopedTrustedCa is separate: it swaps the process-wide default TLS configuration and
 * puts it back.
 */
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

// A certificate with its private key in OpenSSL's form, as signing needs them. Both members own
// their object and free it.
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

// Parses value in OpenSSL's configuration syntax, such as "critical,CA:TRUE", and appends the
// extension. The certificate keeps its own copy, so the parsed one is freed here.
void addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    // No configuration database is attached, so value must be complete in itself and cannot refer
    // to a named section.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

constexpr long Day = 86400L;
const QString ServerCaName = QStringLiteral("VRQ Built-in Certificate Authority");

// A certificate for key with the subject's components, signed by the issuer (itself when
// issuerCertificate is null), valid between the two offsets from now in seconds.
Certificate signCertificate(EVP_PKEY *key, const SubjectComponents &subject, X509 *issuerCertificate,
                            EVP_PKEY *issuerKey, bool isCa, const char *subjectAltName, long validFrom,
                            long validUntil)
{
    // Counts up for the whole process, so certificates from one CA differ in issuer and serial
    // number. The counter has no lock: build certificates from one thread at a time.
    static long serial = 1;
    Certificate made(X509_new(), &X509_free);
    X509 *certificate = made.get();
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++);
    X509_gmtime_adj(X509_getm_notBefore(certificate), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(certificate), validUntil);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    for (const auto &[field, value] : subject) {
        // Kept in a variable because OpenSSL reads the bytes through a plain pointer. The length
        // -1 makes it read up to the first null byte, and the next -1 appends the component, which
        // keeps the order of subject.
        const QByteArray text = value.toUtf8();
        require(X509_NAME_add_entry_by_txt(name, field.toLatin1().constData(), MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char *>(text.constData()), -1, -1,
                                           0) == 1,
                "subject");
    }
    // A self-signed certificate is its own issuer. This has to follow the subject entries, since
    // the issuer name is copied from the subject just below.
    if (!issuerCertificate)
        issuerCertificate = certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    addExtension(certificate, issuerCertificate, NID_basic_constraints,
                 isCa ? "critical,CA:TRUE" : "CA:FALSE");
    if (isCa)
        addExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    if (subjectAltName)
        addExtension(certificate, issuerCertificate, NID_subject_alt_name, subjectAltName);
    // Signing comes last because the signature covers every field and extension set above; a later
    // change would invalidate it. Without an issuer key the certificate's own key signs. X509_sign
    // answers the signature's size, hence the test for more than 0.
    require(X509_sign(certificate, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return made;
}

// A certificate for commonName with a new key, signed by the issuer (itself when issuer is
// null), valid between the two offsets from now in seconds.
Made makeCertificate(const QString &commonName, const Made *issuer, bool isCa, const char *subjectAltName,
                     long validFrom = -3600, long validUntil = Day * 30)
{
    Made made;
    made.key = newKey();
    made.certificate =
        signCertificate(made.key.get(), {{"O", "ZUNO Tests"}, {"CN", commonName}},
                        issuer ? issuer->certificate.get() : nullptr, issuer ? issuer->key.get() : nullptr,
                        isCa, subjectAltName, validFrom, validUntil);
    return made;
}

// Runs a PEM writer against a memory BIO and answers the text it wrote.
template <typename Write> QByteArray pem(Write write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(write(bio.get()) == 1, "PEM");
    char *data = nullptr;
    // The BIO keeps ownership of data, so the bytes are copied into the answer before the BIO is
    // freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

TestIdentity identityOf(const Made &made)
{
    const QByteArray certificate =
        pem([&](BIO *bio) { return PEM_write_bio_X509(bio, made.certificate.get()); });
    // No cipher and no passphrase: the key is written unencrypted, so QSslKey can read it without
    // a password.
    const QByteArray key = pem([&](BIO *bio) {
        return PEM_write_bio_PrivateKey(bio, made.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return TestIdentity{QSslCertificate(certificate, QSsl::Pem), QSslKey(key, QSsl::Ec, QSsl::Pem)};
}

// Goes in as the subject alternative name, so a client can connect by name or by IPv4 address and
// still find the host it expects.
const char *const ServerNames = "DNS:localhost,IP:127.0.0.1";

QByteArray derOf(X509 *certificate)
{
    // A null pointer makes i2d_X509 allocate the buffer itself, which is why it is freed with
    // OPENSSL_free after the copy.
    unsigned char *der = nullptr;
    const int length = i2d_X509(certificate, &der);
    require(length > 0, "DER");
    QByteArray bytes(reinterpret_cast<const char *>(der), length);
    OPENSSL_free(der);
    return bytes;
}

} // namespace

TestCertificates::TestCertificates()
{
    // Stays in OpenSSL's form until the end of the constructor, as the issuer of the certificates
    // below; m_ca keeps the Qt form for later.
    const Made ca = makeCertificate("ZUNO Test CA", nullptr, true, nullptr);
    m_ca = identityOf(ca);
    m_caSignedServer = identityOf(makeCertificate("localhost", &ca, false, ServerNames));
    m_selfSignedServer = identityOf(makeCertificate("localhost", nullptr, false, ServerNames));
    m_client = identityOf(makeCertificate("ZUNO Test Client", &ca, false, nullptr));
    // Valid from 48 to 24 hours ago, so only the dates are wrong: the names and the signing CA
    // match those of m_caSignedServer.
    m_expiredServer = identityOf(makeCertificate("localhost", &ca, false, ServerNames, -2 * Day, -Day));
    m_wrongHostServer = identityOf(makeCertificate("wrong.example", &ca, false, "DNS:wrong.example"));
    m_vrqCa = newCa(ServerCaName);
    m_unrelated = identityOf(makeCertificate("ZUNO Unrelated Certificate", nullptr, false, nullptr));
}

TestIdentity TestCertificates::newCa(const QString &commonName)
{
    return identityOf(makeCertificate(commonName, nullptr, true, nullptr));
}

QByteArray TestCertificates::certificateForKey(const QByteArray &publicKeyDer,
                                               const SubjectComponents &subject) const
{
    // The d2i functions move the pointer they are given past what they read, so they get a copy of
    // it rather than the array's own.
    const auto *bytes = reinterpret_cast<const unsigned char *>(publicKeyDer.constData());
    Key key(d2i_PUBKEY(nullptr, &bytes, long(publicKeyDer.size())), &EVP_PKEY_free);
    require(key != nullptr, "public key");
    const QByteArray caDer = m_ca.certificate.toDer();
    const auto *caBytes = reinterpret_cast<const unsigned char *>(caDer.constData());
    Certificate caCertificate(d2i_X509(nullptr, &caBytes, long(caDer.size())), &X509_free);
    const QByteArray caKeyPem = m_ca.key.toPem();
    // This BIO reads caKeyPem in place without copying it, so the array must outlive the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(caKeyPem.constData(), int(caKeyPem.size())),
                                                  &BIO_free);
    Key caKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    require(caCertificate && caKey, "CA");
    const Certificate made = signCertificate(key.get(), subject, caCertificate.get(), caKey.get(), false,
                                             nullptr, -3600, Day * 30);
    return derOf(made.get());
}

ScopedTrustedCa::ScopedTrustedCa(const QSslCertificate &ca)
    : m_previous(QSslConfiguration::defaultConfiguration())
{
    // Extends a copy of the current default, so the CAs trusted before stay trusted. Since the
    // destructor restores the whole earlier configuration, nested objects must end in reverse
    // order, and other changes made to the default meanwhile are lost.
    QSslConfiguration trusting = m_previous;
    trusting.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

ScopedTrustedCa::~ScopedTrustedCa()
{
    QSslConfiguration::setDefaultConfiguration(m_previous);
}

} // namespace zuno::testing
