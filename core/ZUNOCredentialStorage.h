#pragma once
// A user name and a password kept in memory without being held as plain text: the entries
// "username" and "password" of a ZUNOSecureDictionary.

#include "core/ZUNOSecureDictionary.h"

namespace zuno::core {

class ZUNOCredentialStorage {
public:
    ZUNOCredentialStorage() = default;
    ZUNOCredentialStorage(const QString &username, const QString &password);

    // The decrypted entry as text; null when it is absent.
    QString username() const;
    QString password() const;
    void setUsername(const QString &username);
    void setPassword(const QString &password);

    // Both entries present and not empty.
    bool hasValidUsernameAndPassword() const;

private:
    ZUNOSecureDictionary m_storage;
};

} // namespace zuno::core
