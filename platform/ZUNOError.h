#pragma once
// An error as the system reports it: a domain, a code and a user-info dictionary whose
// message lives under "NSLocalizedDescription".

#include <QString>
#include <QVariantMap>

namespace zuno {

inline const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString NSLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
// The error that caused this one, held as a ZUNOError (QVariant::fromValue).
inline const QString NSUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

class ZUNOError {
public:
    ZUNOError() = default;
    ZUNOError(const QString &domain, qint64 code, const QVariantMap &userInfo = {})
        : m_domain(domain), m_code(code), m_userInfo(userInfo)
    {
    }

    // An error with only a message.
    static ZUNOError withMessage(const QString &domain, qint64 code, const QString &message)
    {
        return ZUNOError(domain, code, {{NSLocalizedDescriptionKey, message}});
    }

    QString domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    QVariantMap userInfo() const { return m_userInfo; }
    bool isNull() const { return m_domain.isEmpty() && m_code == 0 && m_userInfo.isEmpty(); }

    // The message, or a generic text built from domain and code when none was given.
    QString localizedDescription() const;
    QString failureReason() const { return m_userInfo.value(NSLocalizedFailureReasonErrorKey).toString(); }

    bool operator==(const ZUNOError &other) const = default;

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
};

// Stores error in *out when the caller asked for one.
inline void setError(ZUNOError *out, const ZUNOError &error)
{
    if (out)
        *out = error;
}

} // namespace zuno
