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
    case errSecNotAvailable:
        return QStringLiteral("No keychain is available.");
    case errSecDuplicateItem:
        return QStringLiteral("The specified item already exists in the keychain.");
    case errSecItemNotFound:
        return QStringLiteral("The specified item could not be found in the keychain.");
    case errSecInteractionNotAllowed:
        return QStringLiteral("User interaction is not allowed.");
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
