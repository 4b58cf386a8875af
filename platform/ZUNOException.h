#pragma once
// A named exception with a reason, for the few places where the system throws
// ("Method not implemented", "AuthorizationError", "Command Timeout", ...).

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <exception>

namespace zuno {

class ZUNOException : public std::exception {
public:
    ZUNOException(const QString &name, const QString &reason, const QVariantMap &userInfo = {})
        : m_name(name), m_reason(reason), m_userInfo(userInfo),
          m_what((name + QStringLiteral(": ") + reason).toUtf8())
    {
    }

    QString name() const { return m_name; }
    QString reason() const { return m_reason; }
    QVariantMap userInfo() const { return m_userInfo; }
    // What the exception says of itself: its reason.
    QString description() const { return m_reason; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_name;
    QString m_reason;
    QVariantMap m_userInfo;
    QByteArray m_what;
};

} // namespace zuno
