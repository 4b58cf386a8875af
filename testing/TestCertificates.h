#pragma once
// Certificates for TLS tests, made afresh with OpenSSL when the set is built: a test CA, a
// server certificate it signs for "localhost" and 127.0.0.1, a self-signed server
// certificate for the same names and a client certificate signed by the CA; also, signed by
// the CA, a server certificate that ended yesterday and one for another host name. EC P-256
// keys.

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace zuno::testing {

struct TestIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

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

private:
    TestIdentity m_ca;
    TestIdentity m_caSignedServer;
    TestIdentity m_selfSignedServer;
    TestIdentity m_client;
    TestIdentity m_expiredServer;
    TestIdentity m_wrongHostServer;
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
