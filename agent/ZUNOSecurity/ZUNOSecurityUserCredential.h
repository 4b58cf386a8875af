#pragma once
// A user name with its password, as the keychain library stores it for a service.

#include <QString>

namespace zuno::agent {

class ZUNOSecurityUserCredential {
public:
    ZUNOSecurityUserCredential() : m_username(QStringLiteral("")), m_password(QStringLiteral("")) {}
    ZUNOSecurityUserCredential(const QString &username, const QString &password)
        : m_username(username), m_password(password)
    {
    }

    QString username() const { return m_username; }
    QString password() const { return m_password; }

private:
    QString m_username;
    QString m_password;
};

} // namespace zuno::agent
