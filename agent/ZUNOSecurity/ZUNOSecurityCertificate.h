#pragma once
// A certificate of the keychain library: its DER, its subject text and whether it is the
// device certificate, whose subject text contains "ZUNO Device Certificate".

#include "platform/SecurityObjects.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <memory>

namespace zuno::agent {

class ZUNOSecurityCertificate {
public:
    // Shares the platform's certificate; there is no certificate without one.
    explicit ZUNOSecurityCertificate(const platform::Certificate &reference) : m_reference(reference) {}

    // The certificate of DER bytes; none and code 1 (no description) when they are not one.
    static std::shared_ptr<ZUNOSecurityCertificate> certificateFromData(const QByteArray &data,
                                                                        ZUNOError *error = nullptr);

    platform::Certificate reference() const { return m_reference; }
    void setReference(const platform::Certificate &reference) { m_reference = reference; }

    QByteArray data() const { return m_reference.der(); }
    // Whether the subject text contains "ZUNO Device Certificate" (case-sensitive); false
    // without a subject text.
    bool isDeviceCertificate() const;

    // The values of the subject's components joined in their order; a null string and code 2
    // when the subject has no component.
    static QString getCertificateSubject(const platform::Certificate &certificate,
                                         ZUNOError *error = nullptr);
    // The value of each component map, in order; other elements are skipped.
    static QString getSubjectTextFromArray(const QVariantList &components);

    // The last common name of the subject; a null string without one, and with an error for a
    // certificate that cannot be read.
    QString commonName(ZUNOError *error = nullptr) const;
    // The common name, else the object's default description.
    QString description() const;

    // The same object, or another certificate with the same DER; nothing else is equal.
    bool isEqual(const ZUNOSecurityCertificate &other) const
    {
        return this == &other || data() == other.data();
    }
    bool isEqual(const std::shared_ptr<ZUNOSecurityCertificate> &other) const
    {
        return other && isEqual(*other);
    }
    template <typename Other> bool isEqual(const Other &) const { return false; }
    bool operator==(const ZUNOSecurityCertificate &other) const { return isEqual(other); }

private:
    platform::Certificate m_reference;
};

} // namespace zuno::agent
