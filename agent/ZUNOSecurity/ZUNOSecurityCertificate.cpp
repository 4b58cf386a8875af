#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"

namespace zuno::agent {

namespace {

const QString kDeviceCertificateText = QStringLiteral("ZUNO Device Certificate");

} // namespace

std::shared_ptr<ZUNOSecurityCertificate> ZUNOSecurityCertificate::certificateFromData(const QByteArray &data,
                                                                                      ZUNOError *error)
{
    const platform::Certificate certificate = platform::Certificate::fromDer(data);
    if (certificate.isNull()) {
        setError(error, ZUNOSecurityError::errorWithCode(ZUNOSecurityErrorCertificateUnreadable));
        return nullptr;
    }
    return std::make_shared<ZUNOSecurityCertificate>(certificate);
}

bool ZUNOSecurityCertificate::isDeviceCertificate() const
{
    const QString subject = getCertificateSubject(m_reference);
    return !subject.isNull() && subject.contains(kDeviceCertificateText, Qt::CaseSensitive);
}

QString ZUNOSecurityCertificate::getCertificateSubject(const platform::Certificate &certificate,
                                                       ZUNOError *error)
{
    const QVariantList components = certificate.subjectComponents();
    if (components.isEmpty()) {
        setError(error, ZUNOSecurityError::errorWithCode(ZUNOSecurityErrorSubjectUnreadable));
        return QString();
    }
    return getSubjectTextFromArray(components);
}

QString ZUNOSecurityCertificate::getSubjectTextFromArray(const QVariantList &components)
{
    QString text = QStringLiteral("");
    for (const QVariant &component : components) {
        if (component.typeId() == QMetaType::QVariantMap)
            text += component.toMap().value(platform::CertificatePropertyValue).toString();
    }
    return text;
}

QString ZUNOSecurityCertificate::commonName(ZUNOError *error) const
{
    if (m_reference.isNull()) {
        ZUNOSecurityError::assignErrorFromStatus(platform::errSecParam, error);
        return QString();
    }
    return m_reference.commonName();
}

QString ZUNOSecurityCertificate::description() const
{
    const QString name = commonName();
    if (!name.isNull())
        return name;
    return QStringLiteral("<ZUNOSecurityCertificate: 0x%1>").arg(quintptr(this), 0, 16);
}

} // namespace zuno::agent
