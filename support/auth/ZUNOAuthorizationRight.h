#pragma once
// A named right of the system's policy database: its name and its definition as the database
// holds it.

#include "platform/RightsDatabase.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QVariantMap>
#include <memory>

namespace zuno::support {

inline const QString ZUNOExecuteWithPrivilegesRightName = platform::RightsDatabase::AdminRightName;
inline const QString ZUNOInstallHelperToolRightName =
    QStringLiteral("com.apple.ServiceManagement.blesshelper");
inline const QString ZUNOModifyHelperToolRightName =
    QStringLiteral("com.apple.ServiceManagement.daemons.modify");

class ZUNOAuthorizationRight {
public:
    ZUNOAuthorizationRight(const QString &name, const QVariantMap &definition);

    // The right as the policy database defines it. Null without an error when the database
    // holds no such right; null with the status error when it cannot be read.
    static std::unique_ptr<ZUNOAuthorizationRight> loadRightWithName(const QString &name,
                                                                     ZUNOError *error = nullptr);
    // The administrator right, and the rights to install and to change privileged helper
    // jobs; each null when the database does not hold it.
    static std::unique_ptr<ZUNOAuthorizationRight> executeWithPrivilegesRight();
    static std::unique_ptr<ZUNOAuthorizationRight> installHelperToolRight();
    static std::unique_ptr<ZUNOAuthorizationRight> modifyHelperToolRight();

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QVariantMap definition() const { return m_definition; }
    void setDefinition(const QVariantMap &definition) { m_definition = definition; }

    // The text form of {"Name": name, "Definition": definition}.
    QString description() const;

private:
    QString m_name;
    QVariantMap m_definition;
};

} // namespace zuno::support
