#pragma once
// An identity of the keychain library: a certificate with its private key, which signs data
// (RSA with PKCS#1 v1.5 padding over the SHA-256 digest) through the platform's signing
// transform. The device identity is the one whose certificate is the device certificate.

#include "agent/ZUNOSecurity/ZUNOSecurityCertificate.h"
#include "platform/SecurityObjects.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <memory>

namespace zuno::agent {

class ZUNOSecurityIdentity {
public:
    // Shares the platform's identity.
    explicit ZUNOSecurityIdentity(const platform::Identity &reference) : m_reference(reference) {}

    platform::Identity reference() const { return m_reference; }
    void setReference(const platform::Identity &reference) { m_reference = reference; }

    // The identity's certificate; none and the status's error when it has none.
    std::shared_ptr<ZUNOSecurityCertificate> certificate(ZUNOError *error = nullptr) const;
    // isDeviceCertificate of its certificate; false without one.
    bool isDeviceIdentity() const;

    // The signature of data by the private key (256 bytes for a 2048-bit key; the same for the
    // same data); a null array and the error of the failing step otherwise: a status's error
    // without a private key, the platform's own error objects from the transform.
    QByteArray signatureForData(const QByteArray &data, ZUNOError *error = nullptr) const;

    // The steps of a signature, each failing with the platform's own error object.
    static std::unique_ptr<platform::SignTransform>
    newSecSignTransformWithPrivateKey(const platform::SecurityKey &key, ZUNOError *error = nullptr);
    static bool transform(platform::SignTransform &transform, const QVariant &data, const QString &key,
                          ZUNOError *error = nullptr);
    static QByteArray transformExecute(const platform::SignTransform &transform, ZUNOError *error = nullptr);

    // An identity is not exported: a null array, and no error.
    QByteArray exportPKCS12(const QString &password, ZUNOError *error = nullptr) const;

private:
    platform::Identity m_reference;
};

} // namespace zuno::agent
