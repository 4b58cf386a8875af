#include "core/ZUNOKeyChainService.h"

#include "core/ZUNOEncryptionUtility.h"

namespace zuno::core {

using platform::KeychainBackend;
using platform::KeychainItem;
using platform::KeychainResult;

ZUNOKeyChainService::ZUNOKeyChainService(const QString &serviceName) : m_serviceName(serviceName) {}

std::optional<ZUNOKeyChainItem> ZUNOKeyChainService::itemForService(const QString &serviceName,
                                                                    const QString &username, ZUNOError *error)
{
    return ZUNOKeyChainService(serviceName).itemForUsername(username, error);
}

std::optional<ZUNOKeyChainItem> ZUNOKeyChainService::itemForUsername(const QString &username,
                                                                     ZUNOError *error) const
{
    KeychainItem found;
    const KeychainResult result =
        KeychainBackend::instance().findGenericPassword(m_serviceName, username, &found);
    if (!result.ok()) {
        assignErrorFromStatus(result, error);
        return std::nullopt;
    }
    ZUNOKeyChainItem item;
    if (!item.loadFromItemRef(found.reference, error))
        return std::nullopt;
    return item;
}

bool ZUNOKeyChainService::storeUserName(const QString &username, const QString &password, ZUNOError *error)
{
    KeychainBackend &keychain = KeychainBackend::instance();
    KeychainItem found;
    KeychainResult result = keychain.findGenericPassword(m_serviceName, username, &found);
    QByteArray secret = password.toUtf8();
    if (result.ok())
        result = keychain.modifySecret(found.reference, secret);
    else if (result.status == platform::errSecItemNotFound)
        result = keychain.addGenericPassword(m_serviceName, username, secret);
    ZUNOEncryptionUtility::wipeData(secret);
    if (result.ok())
        return true;
    assignErrorFromStatus(result, error);
    return false;
}

bool ZUNOKeyChainService::assignErrorFromStatus(const KeychainResult &status, ZUNOError *error) const
{
    return assignKeyChainError(status, QStringLiteral("<ZUNOKeyChainService %1>").arg(m_serviceName), error);
}

} // namespace zuno::core
