#include "agent/UserAccount.h"

#include "agent/BinarySizeConversion.h"
#include "platform/StringValues.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"
#include "support/ZUNOXml.h"

#include <cmath>

namespace zuno::agent {
namespace {

const QString NotAvailable = QStringLiteral("n/a");

QString xmlText(const QString &value)
{
    return support::ZUNOXml::xmlEntityEncode(
        support::ZUNOManipulation::trim(value.isNull() ? QString("") : value));
}

QString xmlFlag(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

QString xmlLine(const QString &element, const QString &value)
{
    return QStringLiteral("\t\t<%1>%2</%1>\n").arg(element, value);
}

} // namespace

UserAccount::UserAccount()
{
    setHomeDirectorySizeMB(-1);
}

UserAccount UserAccount::accountWithUsername(const QString &userName, const QString &password)
{
    UserAccount account;
    account.setUserName(userName);
    account.setPassword(password);
    return account;
}

void UserAccount::setUserName(const QString &userName)
{
    m_userName = userName.isNull() ? QString() : support::ZUNOManipulation::trim(userName);
}

void UserAccount::setHomeDirectorySize(const QString &size)
{
    m_homeDirectorySize = size;
    if (size == NotAvailable) {
        m_homeDirectorySizeMB = -1;
        return;
    }
    m_homeDirectorySizeMB =
        platform::StringValues::clampToInt64(BinarySizeConversion::convertString(size, BinarySizeMega));
}

void UserAccount::setHomeDirectorySizeMB(qint64 megabytes)
{
    m_homeDirectorySizeMB = megabytes;
    if (megabytes < 0) {
        m_homeDirectorySize = NotAvailable;
        return;
    }
    const auto value = static_cast<double>(megabytes);
    const BinarySizeType best = BinarySizeConversion::optimalSizeTypeForValue(value, BinarySizeMega);
    m_homeDirectorySize =
        BinarySizeConversion::convertValueToString(value, BinarySizeMega, best, BinaryDataBytes);
}

QString UserAccount::textProperty(const QString &name) const
{
    const std::pair<const char *, const QString *> texts[] = {
        {"uniqueId", &m_uniqueId},
        {"userName", &m_userName},
        {"realName", &m_realName},
        {"homeDirectory", &m_homeDirectory},
        {"homeDirectorySize", &m_homeDirectorySize},
        {"password", &m_password},
        {"hint", &m_hint},
        {"shell", &m_shell},
        {"picture", &m_picture},
        {"generatedUniqueId", &m_generatedUniqueId},
        {"shadowHashContents", &m_shadowHashContents},
        {"backupTo", &m_backupTo},
        {"installationType", &m_installationType},
    };
    for (const auto &[key, value] : texts) {
        if (name == QLatin1String(key))
            return *value;
    }
    return {};
}

bool UserAccount::isHomeDirectoryPathEmpty() const
{
    const QString home = support::ZUNOManipulation::trim(m_homeDirectory);
    return support::ZUNOSearch::isEmptyAfterTrim(home) || m_homeDirectory == QLatin1String("/");
}

QString UserAccount::description() const
{
    return QStringLiteral("username:%1 realname:%2 home directory:%3")
        .arg(m_userName, m_realName, m_homeDirectory);
}

QString UserAccount::toXml() const
{
    return QStringLiteral("\t<user>\n") + xmlLine(QStringLiteral("dir_id"), QString()) +
           xmlLine(QStringLiteral("id"), xmlText(m_uniqueId)) +
           xmlLine(QStringLiteral("name"), xmlText(m_userName)) +
           xmlLine(QStringLiteral("realname"), xmlText(m_realName)) +
           xmlLine(QStringLiteral("home"), xmlText(m_homeDirectory)) +
           xmlLine(QStringLiteral("size"), support::ZUNOXml::xmlEntityEncode(m_homeDirectorySize)) +
           xmlLine(QStringLiteral("filevault"), xmlFlag(m_usingFileVault)) +
           xmlLine(QStringLiteral("admin"), xmlFlag(m_admin)) + QStringLiteral("\t</user>\n");
}

} // namespace zuno::agent
