#pragma once
// A key of the keychain library, exported in one of the platform's external formats.

#include "platform/SecurityObjects.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>

namespace zuno::agent {

class ZUNOSecurityKey {
public:
    // Shares the platform's key.
    explicit ZUNOSecurityKey(const platform::SecurityKey &reference) : m_reference(reference) {}

    platform::SecurityKey reference() const { return m_reference; }
    void setReference(const platform::SecurityKey &reference) { m_reference = reference; }

    // The key in format (platform::KeyExportFormat): a public key in format 1 as DER, PEM when
    // a password is given; a private key in format 5 as encrypted PEM under the password's
    // UTF-8 bytes. A null password is none. A null array and the status's error otherwise
    // (-25260 for format 5 without a password or with an empty one, -25256 for any other
    // format or key).
    QByteArray exportWithFormat(int format, const QString &password, ZUNOError *error = nullptr) const;

private:
    platform::SecurityKey m_reference;
};

} // namespace zuno::agent
