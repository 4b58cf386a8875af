#pragma once
// Finds and stores user names with their passwords as generic-password items of the user's
// keychain (platform::KeychainBackend), under one service name per purpose. Failures are
// core errors (ZUNOErrors.h) whose code is the keychain status: -25300 (errSecItemNotFound)
// when there is no such item. Synchronous; nothing is retried.

#include "core/ZUNOKeyChainItem.h"

#include <QString>
#include <optional>

namespace zuno::core {

class ZUNOKeyChainService {
public:
    explicit ZUNOKeyChainService(const QString &serviceName);

    // A shortcut through a temporary service object.
    static std::optional<ZUNOKeyChainItem> itemForService(const QString &serviceName, const QString &username,
                                                          ZUNOError *error = nullptr);

    // The item of this service for username, or with a null username the service's first
    // item, whatever its account; nothing and an error when it is missing or unreadable.
    std::optional<ZUNOKeyChainItem> itemForUsername(const QString &username,
                                                    ZUNOError *error = nullptr) const;

    // Replaces the password of the existing item of this service and account (its other
    // attributes unchanged), or adds an item when there is none; false and the error of the
    // failing step otherwise.
    bool storeUserName(const QString &username, const QString &password, ZUNOError *error = nullptr);

    // assignKeyChainError with this service as the reporting object.
    bool assignErrorFromStatus(const platform::KeychainResult &status, ZUNOError *error) const;

    QString serviceName() const { return m_serviceName; }
    void setServiceName(const QString &serviceName) { m_serviceName = serviceName; }

private:
    QString m_serviceName;
};

} // namespace zuno::core
