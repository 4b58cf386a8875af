#pragma once
// Certificates for TLS and keychain tests, made afresh with OpenSSL when the set is built: a
// test CA, a server certificate it signs for "localhost" and 127.0.0.1, a self-signed server
// certificate for the same names and a client certificate signed by the CA; also, signed by
// the CA, a server certificate that ended yesterday and one for another host name; a CA named
// as the management server's own and an unrelated self-signed certificate; and, on demand,
// certificates the CA signs for a given public key. EC P-256 keys.

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <utility>

namespace zuno::testing {

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

// A subject name: its components in order, each a short name ("C", "O", "OU", "CN") and its text.
using SubjectComponents = QList<std::pair<QString, QString>>;

// The organisational unit that marks the device certificate.
inline const QString DeviceCertificateUnit = QStringLiteral("ZUNO Device Certificate");

class TestCertificates {
public:
    TestCertificates();

    QSslCertificate ca() const { return m_ca.certificate; }
    TestIdentity caSignedServer() const { return m_caSignedServer; }
    TestIdentity selfSignedServer() const { return m_selfSignedServer; }
    TestIdentity client() const { return m_client; }
    TestIdentity expiredServer() const { return m_expiredServer; }
    // For "wrong.example" only.
    TestIdentity wrongHostServer() const { return m_wrongHostServer; }
    // A CA whose common name is "VRQ Built-in Certificate Authority".
    TestIdentity vrqCa() const { return m_vrqCa; }
    // Self-signed, related to nothing else here.
    TestIdentity unrelated() const { return m_unrelated; }

    // DER of a certificate the CA signs for a public key (SubjectPublicKeyInfo DER, of any
    // algorithm) with these subject components, possibly none.
    QByteArray certificateForKey(const QByteArray &publicKeyDer, const SubjectComponents &subject) const;
    // A new CA of its own each time.
    static TestIdentity newCa(const QString &commonName);

private:
    TestIdentity m_ca;
    TestIdentity m_caSignedServer;
    TestIdentity m_selfSignedServer;
    TestIdentity m_client;
    TestIdentity m_expiredServer;
    TestIdentity m_wrongHostServer;
    TestIdentity m_vrqCa;
    TestIdentity m_unrelated;
};

// Makes the process trust a CA (through the default TLS configuration) while it lives.
class ScopedTrustedCa {
public:
    explicit ScopedTrustedCa(const QSslCertificate &ca);
    ~ScopedTrustedCa();
    ScopedTrustedCa(const ScopedTrustedCa &) = delete;
    ScopedTrustedCa &operator=(const ScopedTrustedCa &) = delete;

private:
    QSslConfiguration m_previous;
};

} // namespace zuno::testing
