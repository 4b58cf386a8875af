#pragma once
// User credentials as generic-password items of one keychain: one item per service and
// account, the password as the item's data. Service, account and password travel as UTF-8
// bytes. Every failing status is an error of the library with the store's text; a missing
// service, user name (store, delete) or password (store) answers -50.

#include "agent/ZUNOSecurity/ZUNOSecurityUserCredential.h"
#include "platform/KeychainStore.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <memory>

namespace zuno::agent {

class ZUNOSecurityUserCredentialStorage {
public:
    // Holds its own share of the keychain for as long as it lives.
    explicit ZUNOSecurityUserCredentialStorage(std::shared_ptr<platform::Keychain> keychainReference)
        : m_keychain(std::move(keychainReference))
    {
    }

    // Adds the item of service and the credential's user name, or replaces its password.
    bool storeUserCredential(const ZUNOSecurityUserCredential &credential, const QString &service,
                             ZUNOError *error = nullptr);
    // The item of service and username (a null username: the service's first item).
    std::shared_ptr<ZUNOSecurityUserCredential>
    userCredentialForUsername(const QString &username, const QString &service, ZUNOError *error = nullptr);
    bool deleteUserCredentialForService(const QString &service, const QString &username,
                                        ZUNOError *error = nullptr);
    // The account and password of the item that itemRef names.
    std::shared_ptr<ZUNOSecurityUserCredential> userCredentialFromItemRef(const QByteArray &itemRef,
                                                                          ZUNOError *error = nullptr);

    // The thin calls into the store, each answering its status unchanged. Texts are UTF-8
    // bytes (their count is the array's size); a null username is any account. Outputs may
    // be nullptr.
    int findGenericPasswordWithServiceName(const QByteArray &serviceName, const QByteArray &username,
                                           QByteArray *passwordData, QByteArray *itemRef);
    int addGenericPasswordWithServiceName(const QByteArray &serviceName, const QByteArray &username,
                                          const QByteArray &password);
    int updatePasswordForItemRef(const QByteArray &itemRef, const QByteArray &password);
    int deleteKeychainItemRef(const QByteArray &itemRef);
    int copyContentFromItemRef(const QByteArray &itemRef, QString *usernameRef, QString *passwordRef);

private:
    std::shared_ptr<platform::Keychain> m_keychain;
};

} // namespace zuno::agent
