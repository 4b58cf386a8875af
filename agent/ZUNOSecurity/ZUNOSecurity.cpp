#include "agent/ZUNOSecurity/ZUNOSecurity.h"

#include "agent/ZUNOSecurity/ZUNOSecurityAccess.h"
#include "agent/ZUNOSecurity/ZUNOSecurityKeychainSecret.h"
#include "platform/AppInfo.h"
#include "platform/CurrentProcess.h"
#include "platform/FileSystem.h"
#include "platform/Groups.h"
#include "platform/PathMap.h"
#include "platform/RandomBytes.h"
#include "platform/UserDatabase.h"
#include "support/PERMISSIONS.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>

namespace zuno::agent {

namespace {

const QString kKeychainDescriptor = QStringLiteral("zuno");

bool fileMissing(ZUNOError *error)
{
    setError(error, ZUNOSecurityError::errorWithCode(ZUNOSecurityErrorKeychainFileMissing));
    return false;
}

} // namespace

QString ZUNOSecurityPlainTextPasswordThisIsBad()
{
    const platform::SecretBytes secret = ZUNOSecurityKeychainSecret::secret();
    return secret.isEmpty() ? QString() : secret.toText();
}

ZUNOSecurity::ZUNOSecurity()
    : m_keychainPath(platform::mapPathForHome(QLatin1Char('~') + ZUNOSecurityLoginKeychainPathSuffix,
                                              platform::homeFolderForUid(platform::effectiveUserId())))
{
}

ZUNOSecurity::ZUNOSecurity(const QString &keychainPath)
    : m_keychainPath(keychainPath == ZUNOSecuritySystemKeychainPath ? platform::mapPath(keychainPath)
                                                                    : keychainPath)
{
}

bool ZUNOSecurity::isSystemKeychain() const
{
    return m_keychainPath == ZUNOSecuritySystemKeychainPath ||
           m_keychainPath == platform::mapPath(ZUNOSecuritySystemKeychainPath);
}

bool ZUNOSecurity::keychainFileExists() const
{
    return QFileInfo::exists(m_keychainPath);
}

bool ZUNOSecurity::shouldRefreshCachedKeychainRef() const
{
    return !m_keychain || m_keychain->isLocked();
}

bool ZUNOSecurity::attemptToOpenKeychain(ZUNOError *error)
{
    if (!shouldRefreshCachedKeychainRef())
        return true;
    if (!keychainFileExists())
        return fileMissing(error);
    return openAndUnlockKeychain(error);
}

bool ZUNOSecurity::attemptToOpenOrCreateKeychain(ZUNOError *error)
{
    if (!shouldRefreshCachedKeychainRef())
        return true;
    if (!keychainFileExists() && !createKeychainFile(error))
        return false;
    return attemptToOpenKeychain(error);
}

bool ZUNOSecurity::openAndUnlockKeychain(ZUNOError *error)
{
    m_keychain = ZUNOSecurityKeychain::loadKeychainAtPath(m_keychainPath, error);
    if (m_keychain && !isSystemKeychain()) {
        const platform::SecretBytes secret = ZUNOSecurityKeychainSecret::secret();
        if (!m_keychain->unlockWithPassword(secret.isEmpty() ? nullptr : &secret, error))
            m_keychain.reset();
    }
    return m_keychain != nullptr;
}

bool ZUNOSecurity::createKeychainFile(ZUNOError *error)
{
    if (isSystemKeychain())
        return fileMissing(error);
    const platform::SecretBytes secret = ZUNOSecurityKeychainSecret::secret();
    if (secret.isEmpty())
        return ZUNOSecurityError::assignErrorFromStatus(platform::errSecInteractionNotAllowed, error);
    const std::shared_ptr<ZUNOSecurityAccess> access = ZUNOSecurityAccess::accessForApplicationsAtPaths(
        {platform::AppInfo::instance().executablePath()}, kKeychainDescriptor, error);
    if (!access)
        return false;
    m_keychain = ZUNOSecurityKeychain::createKeychainAtPath(m_keychainPath, secret, access.get(), error);
    if (!m_keychain)
        return false;
    // The permissions are what keeps other users out; failing to set them leaves the store's
    // own (the creator's file, mode 0600).
    platform::setAttributesOfRegularFile(support::PERMISSIONS::permissionsDictionaryWithOwner(
                                             0, platform::hostGroupId(platform::kAdminGroupId), 0600),
                                         m_keychainPath);
    return true;
}

// ---- User credentials -------------------------------------------------------------------

void ZUNOSecurity::createUserCredentialStorage()
{
    if (!m_userCredentialStorage && m_keychain)
        m_userCredentialStorage =
            std::make_shared<ZUNOSecurityUserCredentialStorage>(m_keychain->reference());
}

bool ZUNOSecurity::storeUserCredential(const ZUNOSecurityUserCredential &credential, const QString &service,
                                       ZUNOError *error)
{
    if (!attemptToOpenKeychain(error))
        return false;
    createUserCredentialStorage();
    return m_userCredentialStorage->storeUserCredential(credential, service, error);
}

std::shared_ptr<ZUNOSecurityUserCredential>
ZUNOSecurity::userCredentialForUsername(const QString &username, const QString &service, ZUNOError *error)
{
    if (!attemptToOpenKeychain(error))
        return nullptr;
    createUserCredentialStorage();
    return m_userCredentialStorage->userCredentialForUsername(username, service, error);
}

bool ZUNOSecurity::deleteUserCredentialForService(const QString &service, const QString &username,
                                                  ZUNOError *error)
{
    if (!attemptToOpenKeychain(error))
        return false;
    createUserCredentialStorage();
    return m_userCredentialStorage->deleteUserCredentialForService(service, username, error);
}

// ---- The device identity ----------------------------------------------------------------

std::shared_ptr<ZUNOSecurityKeyPair> ZUNOSecurity::generateKeyPair(ZUNOError *error)
{
    if (!attemptToOpenOrCreateKeychain(error))
        return nullptr;
    return m_keychain->generateKeyPair(error);
}

bool ZUNOSecurity::saveIdentityCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    return attemptToOpenKeychain(error) && m_keychain->addCertificate(certificate, error);
}

bool ZUNOSecurity::isIdentityPresent(ZUNOError *error)
{
    setError(error, ZUNOError());
    if (!keychainFileExists())
        return false;
    return attemptToOpenKeychain(error) && !m_keychain->allDeviceIdentities(error).isEmpty();
}

std::shared_ptr<ZUNOSecurityIdentity> ZUNOSecurity::openedDeviceIdentity(ZUNOError *error)
{
    if (!attemptToOpenKeychain(error))
        return nullptr;
    return m_keychain->firstDeviceIdentity(error);
}

bool ZUNOSecurity::verifyIdentityForCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    const std::shared_ptr<ZUNOSecurityIdentity> identity = openedDeviceIdentity(error);
    const std::shared_ptr<ZUNOSecurityCertificate> own = identity ? identity->certificate(error) : nullptr;
    return own && own->data() == certificate.data();
}

QByteArray ZUNOSecurity::signatureOfData(const QByteArray &data, ZUNOError *error)
{
    const std::shared_ptr<ZUNOSecurityIdentity> identity = openedDeviceIdentity(error);
    return identity ? identity->signatureForData(data, error) : QByteArray();
}

std::optional<ZUNOURLCredential> ZUNOSecurity::identityAsNSURLCredential(ZUNOError *error)
{
    const std::shared_ptr<ZUNOSecurityIdentity> identity = openedDeviceIdentity(error);
    const std::shared_ptr<ZUNOSecurityCertificate> certificate =
        identity ? identity->certificate(error) : nullptr;
    if (!certificate)
        return std::nullopt;
    // The private key leaves the store only encrypted: under a pass phrase made for this
    // hand-over alone, which the TLS key takes back at once.
    const QByteArray passphrase = platform::secureRandomBytes(32).toHex();
    const QByteArray wrapped =
        ZUNOSecurityKey(identity->reference().privateKey())
            .exportWithFormat(platform::KeyExportWrappedPkcs8, QString::fromLatin1(passphrase), error);
    if (wrapped.isEmpty())
        return std::nullopt;
    const QSslKey key(wrapped, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, passphrase);
    if (key.isNull()) {
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecUnsupportedFormat, error);
        return std::nullopt;
    }
    return ZUNOURLCredential::withIdentity(QSslCertificate(certificate->data(), QSsl::Der), key);
}

bool ZUNOSecurity::removeIdentity(ZUNOError *error)
{
    if (!attemptToOpenKeychain(error))
        return false;
    bool allRemoved = true;
    for (const auto &identity : m_keychain->allDeviceIdentities(error)) {
        if (!m_keychain->removeIdentity(*identity, error))
            allRemoved = false;
    }
    return allRemoved;
}

bool ZUNOSecurity::removeIdentityCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    return attemptToOpenKeychain(error) && m_keychain->removeCertificate(certificate, error);
}

bool ZUNOSecurity::verifySignature(const QByteArray &, const QByteArray &, ZUNOError *error)
{
    attemptToOpenKeychain(error);
    return false;
}

// ---- CA certificates --------------------------------------------------------------------

bool ZUNOSecurity::addAndTrustZunoCACertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    return attemptToOpenKeychain(error) && m_keychain->addAndTrustZunoCACertificate(certificate, error);
}

bool ZUNOSecurity::removeAllZunoCACertificates(ZUNOError *error)
{
    return attemptToOpenKeychain(error) && m_keychain->removeAllZunoCACertificates(error);
}

} // namespace zuno::agent
