#include "agent/ZUNOSecurity/ZUNOSecurityKeychain.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"
#include "platform/TrustSettings.h"
#include "support/ZUNOSearch.h"

namespace zuno::agent {

namespace Q = platform::KeychainQuery;

namespace {

bool succeeded(const platform::KeychainResult &result, ZUNOError *error)
{
    return ZUNOSecurityError::assignErrorFromStatus(result.status, error);
}

} // namespace

std::shared_ptr<ZUNOSecurityKeychain> ZUNOSecurityKeychain::loadKeychainAtPath(const QString &path,
                                                                               ZUNOError *)
{
    return std::make_shared<ZUNOSecurityKeychain>(platform::Keychain::open(path));
}

std::shared_ptr<ZUNOSecurityKeychain>
ZUNOSecurityKeychain::createKeychainAtPath(const QString &path, const QString &password,
                                           const ZUNOSecurityAccess *access, ZUNOError *error)
{
    return createKeychainAtPath(path, platform::SecretBytes::fromText(password), access, error);
}

std::shared_ptr<ZUNOSecurityKeychain>
ZUNOSecurityKeychain::createKeychainAtPath(const QString &path, const platform::SecretBytes &password,
                                           const ZUNOSecurityAccess *access, ZUNOError *error)
{
    platform::KeychainResult result;
    std::shared_ptr<platform::Keychain> made = platform::Keychain::create(
        path, password, access ? access->reference() : platform::KeychainAccess(), &result);
    if (!succeeded(result, error) || !made)
        return nullptr;
    return std::make_shared<ZUNOSecurityKeychain>(std::move(made));
}

bool ZUNOSecurityKeychain::isLocked(ZUNOError *error) const
{
    setError(error, ZUNOError());
    quint32 status = 0;
    if (!succeeded(m_reference->status(&status), error))
        return true;
    return (status & platform::KeychainUnlocked) == 0;
}

bool ZUNOSecurityKeychain::lock(ZUNOError *error)
{
    return succeeded(m_reference->lock(), error);
}

bool ZUNOSecurityKeychain::unlockWithPassword(const QString &password, ZUNOError *error)
{
    if (password.isNull())
        return unlockWithPassword(static_cast<const platform::SecretBytes *>(nullptr), error);
    const platform::SecretBytes bytes = platform::SecretBytes::fromText(password);
    return unlockWithPassword(&bytes, error);
}

bool ZUNOSecurityKeychain::unlockWithPassword(const platform::SecretBytes *password, ZUNOError *error)
{
    return succeeded(m_reference->unlock(password), error);
}

QVariantMap ZUNOSecurityKeychain::searchOfClass(const QString &itemClass) const
{
    return {{Q::Class, itemClass},
            {Q::MatchSearchList, QStringList{path()}},
            {Q::MatchLimit, Q::MatchLimitAll},
            {Q::ReturnRef, true}};
}

std::optional<QVariantList> ZUNOSecurityKeychain::searchForValues(const QVariantMap &query,
                                                                  ZUNOError *error) const
{
    QVariant result;
    if (!succeeded(m_reference->copyMatching(query, &result), error))
        return std::nullopt;
    if (result.typeId() == QMetaType::QVariantList)
        return result.toList();
    return QVariantList{result};
}

std::optional<QList<std::shared_ptr<ZUNOSecurityCertificate>>>
ZUNOSecurityKeychain::allCertificates(ZUNOError *error) const
{
    return searchForItems<std::shared_ptr<ZUNOSecurityCertificate>>(
        searchOfClass(Q::ClassCertificate),
        [](const QVariant &value) {
            return std::make_shared<ZUNOSecurityCertificate>(value.value<platform::Certificate>());
        },
        error);
}

std::optional<QList<std::shared_ptr<ZUNOSecurityIdentity>>>
ZUNOSecurityKeychain::allIdentities(ZUNOError *error) const
{
    return searchForItems<std::shared_ptr<ZUNOSecurityIdentity>>(
        searchOfClass(Q::ClassIdentity),
        [](const QVariant &value) {
            return std::make_shared<ZUNOSecurityIdentity>(value.value<platform::Identity>());
        },
        error);
}

QList<std::shared_ptr<ZUNOSecurityIdentity>> ZUNOSecurityKeychain::allDeviceIdentities(ZUNOError *error) const
{
    QList<std::shared_ptr<ZUNOSecurityIdentity>> devices;
    for (const auto &identity :
         allIdentities(error).value_or(QList<std::shared_ptr<ZUNOSecurityIdentity>>())) {
        if (identity->isDeviceIdentity())
            devices.append(identity);
    }
    return devices;
}

std::shared_ptr<ZUNOSecurityIdentity> ZUNOSecurityKeychain::firstDeviceIdentity(ZUNOError *error) const
{
    ZUNOError searched;
    const QList<std::shared_ptr<ZUNOSecurityIdentity>> devices = allDeviceIdentities(&searched);
    if (!devices.isEmpty())
        return devices.first();
    if (searched.isNull())
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecItemNotFound, error);
    else
        setError(error, searched);
    return nullptr;
}

bool ZUNOSecurityKeychain::addCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    return addItem({{Q::Class, Q::ClassCertificate},
                    {Q::ValueRef, QVariant::fromValue(certificate.reference())},
                    {Q::UseKeychain, path()}},
                   error);
}

bool ZUNOSecurityKeychain::removeCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    return deleteItem({{Q::Class, Q::ClassCertificate},
                       {Q::ValueRef, QVariant::fromValue(certificate.reference())},
                       {Q::MatchSearchList, QStringList{path()}}},
                      error);
}

bool ZUNOSecurityKeychain::removeIdentity(const ZUNOSecurityIdentity &identity, ZUNOError *error)
{
    return deleteItem({{Q::Class, Q::ClassIdentity},
                       {Q::ValueRef, QVariant::fromValue(identity.reference())},
                       {Q::MatchSearchList, QStringList{path()}}},
                      error);
}

bool ZUNOSecurityKeychain::trustCertificate(const ZUNOSecurityCertificate &certificate, ZUNOError *error)
{
    int status = platform::errSecSuccess;
    for (const int domain : {platform::TrustSettingsDomainSystem, platform::TrustSettingsDomainAdmin,
                             platform::TrustSettingsDomainUser}) {
        status = setTrustSettingsWithCert(certificate.reference(), domain, QVariant());
        if (status == platform::errSecSuccess)
            return true;
    }
    return ZUNOSecurityError::assignErrorFromStatus(status, error);
}

bool ZUNOSecurityKeychain::addAndTrustZunoCACertificate(const ZUNOSecurityCertificate &certificate,
                                                        ZUNOError *error)
{
    return addCertificate(certificate, error) && trustCertificate(certificate, error);
}

bool ZUNOSecurityKeychain::removeAllZunoCACertificates(ZUNOError *error)
{
    const auto certificates = allCertificates(error);
    if (!certificates)
        return false;
    bool allRemoved = true;
    for (const auto &certificate : *certificates) {
        const QString name = certificate->commonName();
        if (name.isNull() || !support::ZUNOSearch::containsTheString(name, ZUNOSecurityServerCaName))
            continue;
        if (!removeCertificate(*certificate, error))
            allRemoved = false;
    }
    return allRemoved;
}

std::shared_ptr<ZUNOSecurityKeyPair> ZUNOSecurityKeychain::generateKeyPair(ZUNOError *error)
{
    const std::shared_ptr<ZUNOSecurityAccess> access = ZUNOSecurityAccess::accessForOnlyRoot(error);
    if (!access)
        return nullptr;
    const platform::KeyPairRequest request{2048, QStringLiteral("Private key"), QStringLiteral("Public key"),
                                           access->reference()};
    platform::SecurityKey publicKey;
    platform::SecurityKey privateKey;
    if (!succeeded(m_reference->generateKeyPair(request, &publicKey, &privateKey), error))
        return nullptr;
    return std::make_shared<ZUNOSecurityKeyPair>(std::make_shared<ZUNOSecurityKey>(privateKey),
                                                 std::make_shared<ZUNOSecurityKey>(publicKey));
}

bool ZUNOSecurityKeychain::addItem(const QVariantMap &attributes, ZUNOError *error)
{
    const platform::KeychainResult added = m_reference->addItem(attributes);
    return added.status == platform::errSecDuplicateItem || succeeded(added, error);
}

bool ZUNOSecurityKeychain::deleteItem(const QVariantMap &query, ZUNOError *error)
{
    return succeeded(m_reference->deleteMatching(query), error);
}

int ZUNOSecurityKeychain::setTrustSettingsWithCert(const platform::Certificate &certificate, int domain,
                                                   const QVariant &trustSettings)
{
    return platform::TrustSettings::instance().setTrustSettings(certificate, domain, trustSettings).status;
}

} // namespace zuno::agent
