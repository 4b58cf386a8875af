#include "platform/KeychainBackend.h"

namespace zuno::platform {

QString keychainStatusMessage(int status)
{
    switch (status) {
    case errSecSuccess:
        return QStringLiteral("No error.");
    case errSecIO:
        return QStringLiteral("An I/O error occurred while reading or writing the keychain.");
    case errSecParam:
        return QStringLiteral("One or more parameters passed to a function were not valid.");
    case errSecUserCanceled:
        return QStringLiteral("User canceled the operation.");
    case errSecInternalComponent:
        return QStringLiteral("An internal component failed.");
    case errSecUnsupportedFormat:
        return QStringLiteral("The specified import or export format is not supported.");
    case errSecPassphraseRequired:
        return QStringLiteral("A passphrase is required for import/export.");
    case errSecNotAvailable:
        return QStringLiteral("No keychain is available.");
    case errSecReadOnly:
        return QStringLiteral("This keychain cannot be modified.");
    case errSecAuthFailed:
        return QStringLiteral("The user name or passphrase you entered is not correct.");
    case errSecNoSuchKeychain:
        return QStringLiteral("The specified keychain could not be found.");
    case errSecInvalidKeychain:
        return QStringLiteral("The specified keychain is not a valid keychain file.");
    case errSecDuplicateKeychain:
        return QStringLiteral("A keychain with the same name already exists.");
    case errSecDuplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case errSecItemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case errSecInvalidItemRef:
        return QStringLiteral(
            "The specified item is no longer valid. It may have been deleted from the keychain.");
    case errSecInteractionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
    case errSecDataNotModifiable:
        return QStringLiteral("The contents of this item cannot be modified.");
    case errSecDecode:
        return QStringLiteral("Unable to decode the provided data.");
    default:
        return QStringLiteral("OSStatus %1").arg(status);
    }
}

KeychainResult KeychainResult::failure(int status, const QString &backendMessage)
{
    return {status, backendMessage.isEmpty() ? keychainStatusMessage(status) : backendMessage};
}

} // namespace zuno::platform
