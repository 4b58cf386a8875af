#include "agent/ZUNOSecurity/ZUNOSecurityIdentity.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"

namespace zuno::agent {

std::shared_ptr<ZUNOSecurityCertificate> ZUNOSecurityIdentity::certificate(ZUNOError *error) const
{
    const platform::Certificate certificate = m_reference.certificate();
    if (certificate.isNull()) {
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecItemNotFound, error);
        return nullptr;
    }
    return std::make_shared<ZUNOSecurityCertificate>(certificate);
}

bool ZUNOSecurityIdentity::isDeviceIdentity() const
{
    const auto own = certificate();
    return own && own->isDeviceCertificate();
}

QByteArray ZUNOSecurityIdentity::signatureForData(const QByteArray &data, ZUNOError *error) const
{
    const platform::SecurityKey key = m_reference.privateKey();
    if (key.isNull()) {
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecItemNotFound, error);
        return {};
    }
    const std::unique_ptr<platform::SignTransform> signer = newSecSignTransformWithPrivateKey(key, error);
    if (!signer)
        return {};
    namespace A = platform::SignTransformAttribute;
    const std::pair<QString, QVariant> attributes[] = {{A::Input, data},
                                                       {A::Padding, A::PaddingPkcs1},
                                                       {A::DigestType, A::DigestSha2},
                                                       {A::DigestLength, 256}};
    for (const auto &[name, value] : attributes) {
        if (!transform(*signer, value, name, error))
            return {};
    }
    return transformExecute(*signer, error);
}

std::unique_ptr<platform::SignTransform>
ZUNOSecurityIdentity::newSecSignTransformWithPrivateKey(const platform::SecurityKey &key, ZUNOError *error)
{
    return platform::SignTransform::create(key, error);
}

bool ZUNOSecurityIdentity::transform(platform::SignTransform &transform, const QVariant &data,
                                     const QString &key, ZUNOError *error)
{
    return transform.setAttribute(key, data, error);
}

QByteArray ZUNOSecurityIdentity::transformExecute(const platform::SignTransform &transform, ZUNOError *error)
{
    return transform.execute(error);
}

QByteArray ZUNOSecurityIdentity::exportPKCS12(const QString &, ZUNOError *) const
{
    return {};
}

} // namespace zuno::agent
