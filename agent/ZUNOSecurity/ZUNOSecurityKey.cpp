#include "agent/ZUNOSecurity/ZUNOSecurityKey.h"

#include "agent/ZUNOSecurity/ZUNOSecurityError.h"
#include "platform/SecretBytes.h"

namespace zuno::agent {

QByteArray ZUNOSecurityKey::exportWithFormat(int format, const QString &password, ZUNOError *error) const
{
    // The whole password as UTF-8: every character counts, so the owner can open the export
    // with the password as typed.
    const platform::SecretBytes passphrase = platform::SecretBytes::fromText(password);
    QByteArray exported;
    const platform::KeychainResult result =
        m_reference.exportKey(format, password.isNull() ? nullptr : &passphrase, &exported);
    if (!ZUNOSecurityError::assignErrorFromStatus(result.status, error))
        return {};
    return exported;
}

} // namespace zuno::agent
