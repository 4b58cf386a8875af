#pragma once
// One generic-password item of the keychain, read into a user name (its account) and a
// password (its secret, UTF-8). Found by ZUNOKeyChainService; the keychain itself is
// platform::KeychainBackend.

#include "platform/KeychainBackend.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>

namespace zuno::core {

// Stores in *error, when given, the core error of a failed keychain call: the status as
// code, its message as description and reporter (a description of the reporting object)
// under ZUNOCoreKeyChainObjectKey. Answers false when it stored one, true without error.
bool assignKeyChainError(const platform::KeychainResult &result, const QString &reporter, ZUNOError *error);

class ZUNOKeyChainItem {
public:
    // Reads the item's account and secret from the keychain. On failure writes the trace
    // "Error looking up keychain item: <message>", fills error and answers false.
    bool loadFromItemRef(const QByteArray &itemRef, ZUNOError *error = nullptr);

    QString username() const { return m_username; }
    QString password() const { return m_password; }
    // The keychain's handle of the item (empty until set or loaded).
    QByteArray itemRef() const { return m_itemRef; }
    void setItemRef(const QByteArray &itemRef) { m_itemRef = itemRef; }

private:
    QString m_username;
    QString m_password;
    QByteArray m_itemRef;
};

} // namespace zuno::core
