#include "platform/FileKeychain.h"

#include "platform/KeychainStore.h"

namespace zuno::platform {

namespace {

// The backends answer errSecItemNotFound for a reference whose item is gone.
KeychainResult asBackendResult(const KeychainResult &result)
{
    return result.status == errSecInvalidItemRef ? KeychainResult::failure(errSecItemNotFound) : result;
}

} // namespace

FileKeychain::FileKeychain(const QString &path) : m_path(path), m_store(Keychain::openKeyFileStore(path)) {}

FileKeychain::~FileKeychain() = default;

KeychainResult FileKeychain::findGenericPassword(const QString &service, const QString &account,
                                                 KeychainItem *item)
{
    return m_store->findGenericPassword(service, account, item);
}

KeychainResult FileKeychain::addGenericPassword(const QString &service, const QString &account,
                                                const QByteArray &secret)
{
    return m_store->addGenericPassword(service, account, secret);
}

KeychainResult FileKeychain::modifySecret(const QByteArray &reference, const QByteArray &secret)
{
    return asBackendResult(m_store->modifySecret(reference, secret));
}

KeychainResult FileKeychain::copyContent(const QByteArray &reference, KeychainItem *item)
{
    return asBackendResult(m_store->copyContent(reference, item));
}

} // namespace zuno::platform
