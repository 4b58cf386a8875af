#include "core/ZUNOCredentialStorage.h"

namespace zuno::core {

namespace {
const QString kUsernameKey = QStringLiteral("username");
const QString kPasswordKey = QStringLiteral("password");
} // namespace

ZUNOCredentialStorage::ZUNOCredentialStorage(const QString &username, const QString &password)
{
    setUsername(username);
    setPassword(password);
}

QString ZUNOCredentialStorage::username() const
{
    return QString::fromUtf8(m_storage.objectForKey(kUsernameKey));
}

QString ZUNOCredentialStorage::password() const
{
    return QString::fromUtf8(m_storage.objectForKey(kPasswordKey));
}

void ZUNOCredentialStorage::setUsername(const QString &username)
{
    m_storage.setObject(username, kUsernameKey);
}

void ZUNOCredentialStorage::setPassword(const QString &password)
{
    m_storage.setObject(password, kPasswordKey);
}

bool ZUNOCredentialStorage::hasValidUsernameAndPassword() const
{
    return !username().isEmpty() && !password().isEmpty();
}

} // namespace zuno::core
