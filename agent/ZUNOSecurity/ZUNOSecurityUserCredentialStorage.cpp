/*
 * Stores, reads and deletes a user name with its password by translating between the credential
 * type and the keychain's items. The credential methods check their input, call the status methods
 * further down and turn the resulting status into the answer and the error through
 * ZUNOSecurityError. Store, read and delete by name each begin with a find that yields an item
 * reference, and the next step works on that reference. The only state is the shared keychain, so
 * a reference is looked up anew for each of these calls.
 */
#include "agent/ZUNOSecurity/ZUNOSecurityUserCredentialStorage.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"

namespace zuno::agent {

namespace {

// A text as the store takes it: a null array stays null (no account given).
QString fromUtf8Bytes(const QByteArray &bytes)
{
    return bytes.isNull() ? QString() : QString::fromUtf8(bytes);
}

bool missing(const QString &text)
{
    return text.isEmpty();
}

} // namespace

bool ZUNOSecurityUserCredentialStorage::storeUserCredential(const ZUNOSecurityUserCredential &credential,
                                                            const QString &service, ZUNOError *error)
{
    // An empty password is let through and only a null one is refused: {"a", ""} goes on to the
    // store, {"a", QString()} answers errSecParam. For the service and the user name, empty and
    // null count alike.
    if (missing(service) || missing(credential.username()) || credential.password().isNull())
        return ZUNOSecurityError::assignErrorFromStatus(platform::errSecParam, error);
    const QByteArray serviceBytes = service.toUtf8();
    const QByteArray usernameBytes = credential.username().toUtf8();
    QByteArray password = credential.password().toUtf8();
    QByteArray item;
    // The status of the find chooses the next step: not found adds an item, found replaces the
    // secret of that item. With another status neither happens, and that status is what the caller
    // gets.
    int status = findGenericPasswordWithServiceName(serviceBytes, usernameBytes, nullptr, &item);
    if (status == platform::errSecItemNotFound)
        status = addGenericPasswordWithServiceName(serviceBytes, usernameBytes, password);
    else if (status == platform::errSecSuccess)
        status = updatePasswordForItemRef(item, password);
    // The UTF-8 copy of the password is wiped whatever the status, so this line has to stay ahead
    // of the return.
    platform::wipeBytes(password.data(), size_t(password.size()));
    return ZUNOSecurityError::assignErrorFromStatus(status, error);
}

std::shared_ptr<ZUNOSecurityUserCredential>
ZUNOSecurityUserCredentialStorage::userCredentialForUsername(const QString &username, const QString &service,
                                                             ZUNOError *error)
{
    if (missing(service)) {
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecParam, error);
        return nullptr;
    }
    QByteArray item;
    // A null user name goes on as a null array, which fromUtf8Bytes turns back into a null text;
    // this is how the search for any account reaches the store.
    const int status = findGenericPasswordWithServiceName(
        service.toUtf8(), username.isNull() ? QByteArray() : username.toUtf8(), nullptr, &item);
    if (!ZUNOSecurityError::assignErrorFromStatus(status, error))
        return nullptr;
    // The find gave only the reference. Account and password are read from the item itself, so
    // after a search with a null user name the credential carries the account that was found.
    return userCredentialFromItemRef(item, error);
}

bool ZUNOSecurityUserCredentialStorage::deleteUserCredentialForService(const QString &service,
                                                                       const QString &username,
                                                                       ZUNOError *error)
{
    if (missing(service) || missing(username))
        return ZUNOSecurityError::assignErrorFromStatus(platform::errSecParam, error);
    QByteArray item;
    // An item that does not exist is a failure here: a second delete of the same account answers
    // errSecItemNotFound.
    int status = findGenericPasswordWithServiceName(service.toUtf8(), username.toUtf8(), nullptr, &item);
    if (status == platform::errSecSuccess)
        status = deleteKeychainItemRef(item);
    return ZUNOSecurityError::assignErrorFromStatus(status, error);
}

std::shared_ptr<ZUNOSecurityUserCredential>
ZUNOSecurityUserCredentialStorage::userCredentialFromItemRef(const QByteArray &itemRef, ZUNOError *error)
{
    QString username;
    QString password;
    if (!ZUNOSecurityError::assignErrorFromStatus(copyContentFromItemRef(itemRef, &username, &password),
                                                  error))
        return nullptr;
    return std::make_shared<ZUNOSecurityUserCredential>(username, password);
}

int ZUNOSecurityUserCredentialStorage::findGenericPasswordWithServiceName(const QByteArray &serviceName,
                                                                          const QByteArray &username,
                                                                          QByteArray *passwordData,
                                                                          QByteArray *itemRef)
{
    platform::KeychainItem item;
    platform::KeychainResult found =
        m_keychain->findGenericPassword(fromUtf8Bytes(serviceName), fromUtf8Bytes(username), &item);
    // The secret is read only for a caller that asks for it. The credential methods pass nullptr,
    // so their search stops at the reference.
    if (found.ok() && passwordData)
        found = m_keychain->copyContent(item.reference, &item);
    // Both outputs are written after this check, so a failed find or a failed read of the secret
    // leaves the caller's variables as they were.
    if (!found.ok())
        return found.status;
    if (passwordData)
        *passwordData = item.secret;
    if (itemRef)
        *itemRef = item.reference;
    return platform::errSecSuccess;
}

int ZUNOSecurityUserCredentialStorage::addGenericPasswordWithServiceName(const QByteArray &serviceName,
                                                                         const QByteArray &username,
                                                                         const QByteArray &password)
{
    return m_keychain->addGenericPassword(fromUtf8Bytes(serviceName), fromUtf8Bytes(username), password)
        .status;
}

int ZUNOSecurityUserCredentialStorage::updatePasswordForItemRef(const QByteArray &itemRef,
                                                                const QByteArray &password)
{
    return m_keychain->modifySecret(itemRef, password).status;
}

int ZUNOSecurityUserCredentialStorage::deleteKeychainItemRef(const QByteArray &itemRef)
{
    return m_keychain->deleteItem(itemRef).status;
}

int ZUNOSecurityUserCredentialStorage::copyContentFromItemRef(const QByteArray &itemRef, QString *usernameRef,
                                                              QString *passwordRef)
{
    platform::KeychainItem item;
    const platform::KeychainResult copied = m_keychain->copyContent(itemRef, &item);
    // On failure neither output is touched; userCredentialFromItemRef relies on the status alone
    // to tell an empty password from a failed read.
    if (copied.ok() && usernameRef)
        *usernameRef = item.account;
    if (copied.ok() && passwordRef)
        *passwordRef = QString::fromUtf8(item.secret);
    return copied.status;
}

} // namespace zuno::agent
