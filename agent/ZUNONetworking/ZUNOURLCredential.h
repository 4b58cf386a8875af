#pragma once
// A credential for a server: a user name with its password, or a client identity (a
// certificate with its private key and the certificates that chain it to its issuer).

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace zuno::agent {

class ZUNOURLCredential {
public:
    static ZUNOURLCredential withUser(const QString &user, const QString &password)
    {
        ZUNOURLCredential credential;
        credential.m_user = user;
        credential.m_password = password;
        return credential;
    }
    static ZUNOURLCredential withIdentity(const QSslCertificate &certificate, const QSslKey &key,
                                          const QList<QSslCertificate> &chain = {})
    {
        ZUNOURLCredential credential;
        credential.m_certificate = certificate;
        credential.m_key = key;
        credential.m_chain = chain;
        return credential;
    }

    QString user() const { return m_user; }
    QString password() const { return m_password; }
    bool hasIdentity() const { return !m_certificate.isNull() && !m_key.isNull(); }
    QSslCertificate certificate() const { return m_certificate; }
    QSslKey privateKey() const { return m_key; }
    QList<QSslCertificate> chain() const { return m_chain; }

private:
    QString m_user;
    QString m_password;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QList<QSslCertificate> m_chain;
};

} // namespace zuno::agent
