#include "agent/ZUNOSecurity/ZUNOSecurityKeyPair.h"

namespace zuno::agent {

QByteArray ZUNOSecurityKeyPair::exportPublicKey(ZUNOError *error) const
{
    return m_publicKey->exportWithFormat(platform::KeyExportOpenSsl, QString(), error);
}

QByteArray ZUNOSecurityKeyPair::exportPrivateKeyWithPassword(const QString &password, ZUNOError *error) const
{
    return m_privateKey->exportWithFormat(platform::KeyExportWrappedPkcs8, password, error);
}

} // namespace zuno::agent
