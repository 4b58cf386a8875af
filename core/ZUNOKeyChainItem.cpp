#include "core/ZUNOKeyChainItem.h"

#include "core/ZUNOEncryptionUtility.h"
#include "core/ZUNOErrors.h"
#include "platform/Trace.h"

namespace zuno::core {

bool assignKeyChainError(const platform::KeychainResult &result, const QString &reporter, ZUNOError *error)
{
    if (!error)
        return true;
    *error = ZUNOError(ZUNOCoreErrorDomain, result.status,
                       {{NSLocalizedDescriptionKey, result.message}, {ZUNOCoreKeyChainObjectKey, reporter}});
    return false;
}

bool ZUNOKeyChainItem::loadFromItemRef(const QByteArray &itemRef, ZUNOError *error)
{
    platform::KeychainItem item;
    const platform::KeychainResult result = platform::KeychainBackend::instance().copyContent(itemRef, &item);
    if (!result.ok()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Error looking up keychain item: %1").arg(result.message));
        assignKeyChainError(result, QStringLiteral("<ZUNOKeyChainItem %1>").arg(m_username), error);
        return false;
    }
    m_itemRef = itemRef;
    m_username = item.account;
    m_password = QString::fromUtf8(item.secret);
    ZUNOEncryptionUtility::wipeData(item.secret);
    return true;
}

} // namespace zuno::core
