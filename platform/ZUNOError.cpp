#include "platform/ZUNOError.h"

namespace zuno {

QString ZUNOError::localizedDescription() const
{
    const QVariant message = m_userInfo.value(NSLocalizedDescriptionKey);
    if (message.isValid())
        return message.toString();
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)")
        .arg(m_domain)
        .arg(m_code);
}

} // namespace zuno
