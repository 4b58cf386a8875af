#include "agent/DirectoryServiceWrapper.h"

#include "agent/ZBArrayUtils.h"
#include "platform/AccountPasswords.h"
#include "platform/Groups.h"
#include "platform/UserDirectory.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

namespace zuno::agent {
namespace {

const QString AttributePrefix = QStringLiteral("dsAttrTypeStandard:");
const QString SearchUsers = QStringLiteral("/Search/Users/");
const QString LocalUsers = QStringLiteral("/Local/Default/Users");
const QString LocalGroups = QStringLiteral("/Local/Default/Groups/");
const QStringList UserAttributes = {QStringLiteral("UniqueID"), QStringLiteral("RecordName"),
                                    QStringLiteral("RealName"), QStringLiteral("NFSHomeDirectory"),
                                    QStringLiteral("HomeDirectory")};

// The attributes of an account that the host has; a value it lacks is left out, as the
// directory leaves out attributes without a value. There is no "HomeDirectory" here.
QVariantMap entryOfRecord(const platform::UserRecord &record, const QStringList &wanted)
{
    const QList<QPair<QString, QString>> values = {
        {QStringLiteral("UniqueID"), QString::number(record.uid)},
        {QStringLiteral("RecordName"), record.name},
        {QStringLiteral("RealName"), platform::realNameOfGecos(record.gecos)},
        {QStringLiteral("NFSHomeDirectory"), record.home},
    };
    QVariantMap entry;
    for (const auto &[name, value] : values) {
        if (wanted.contains(name) && !value.isEmpty())
            entry.insert(AttributePrefix + name, QStringList{value});
    }
    return entry;
}

QVariant readRecord(const QString &path, const QStringList &attributes)
{
    const platform::UserDirectory &directory = platform::UserDirectory::instance();
    if (path.startsWith(SearchUsers)) {
        const auto record = directory.searchAccount(path.mid(SearchUsers.size()));
        return record ? QVariant(entryOfRecord(*record, attributes)) : QVariant();
    }
    if (path.startsWith(LocalGroups) && attributes.contains(QStringLiteral("GroupMembership"))) {
        const QString group = platform::hostGroupName(path.mid(LocalGroups.size()));
        return QVariantMap{
            {AttributePrefix + QStringLiteral("GroupMembership"), directory.localGroupMembers(group)}};
    }
    return {};
}

QVariant readAllRecords(const QString &folder, const QStringList &attributes)
{
    if (folder != LocalUsers)
        return {};
    QVariantList entries;
    for (const platform::UserRecord &record : platform::UserDirectory::instance().localAccounts())
        entries.append(entryOfRecord(record, attributes));
    return entries;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Why these values must not reach the system: it takes one "name:password" line per account.
QString refusalReason(const QString &name, const QString &newPassword)
{
    if (name.contains(QLatin1Char(':')) || hasLineBreak(name))
        return QStringLiteral("the user name holds a \":\" or a line break");
    if (hasLineBreak(newPassword))
        return QStringLiteral("the new password holds a line break");
    return {};
}

bool passwordNotChanged(ZUNOError *error, const QString &name, const QString &reason)
{
    setError(error, ZUNOError::withMessage(
                        ZBErrorDomain, ZBPasswordNotChangedCode,
                        QStringLiteral("The password of %1 could not be changed: %2").arg(name, reason)));
    return false;
}

} // namespace

UserAccount DirectoryServiceWrapper::userAccountByUsername(const QString &name)
{
    const QVariant entry =
        getPlistFromDsclUsingArgs(QStringList{QStringLiteral("read"), SearchUsers + name} + UserAttributes);
    return userAccountFromDsclEntry(entry.toMap());
}

QList<UserAccount> DirectoryServiceWrapper::allUserAccounts()
{
    QList<UserAccount> accounts;
    const QVariant entries =
        getPlistFromDsclUsingArgs(QStringList{QStringLiteral("readall"), LocalUsers} + UserAttributes);
    for (const QVariant &entry : entries.toList())
        accounts.append(userAccountFromDsclEntry(entry.toMap()));
    return accounts;
}

QList<UserAccount> DirectoryServiceWrapper::userAccountsIncludingHiddenUsers(bool includeHidden)
{
    QList<UserAccount> accounts = allUserAccounts();
    if (includeHidden)
        return accounts;
    accounts.removeIf(
        [](const UserAccount &account) { return platform::isHiddenUserId(account.uniqueId().toLongLong()); });
    return accounts;
}

QStringList DirectoryServiceWrapper::allUserNames()
{
    if (!m_userList.isEmpty())
        return m_userList;
    QStringList names;
    for (const platform::UserRecord &record : platform::UserDirectory::instance().localAccounts())
        names.append(record.name);
    m_userList.append(ZBArrayUtils::removeWhiteSpaceFromArray(names));
    return m_userList;
}

bool DirectoryServiceWrapper::doesUserExist(const QString &name)
{
    return allUserNames().contains(name);
}

bool DirectoryServiceWrapper::doesUserExist(const QString &name, bool ignoreCase)
{
    return doesUserKey(QStringLiteral("userName"), name, ignoreCase);
}

bool DirectoryServiceWrapper::doesUserExistWithRealName(const QString &realName, bool ignoreCase)
{
    return doesUserKey(QStringLiteral("realName"), realName, ignoreCase);
}

bool DirectoryServiceWrapper::doesUserKey(const QString &key, const QString &value, bool ignoreCase)
{
    const QString wanted = ignoreCase ? value.toLower() : value;
    for (const UserAccount &account : allUserAccounts()) {
        const QString property = account.textProperty(key);
        if ((ignoreCase ? property.toLower() : property) == wanted)
            return true;
    }
    return false;
}

bool DirectoryServiceWrapper::isUserInAdminGroup(const QString &name)
{
    return getAdminGroupMembershipList().contains(name);
}

QStringList DirectoryServiceWrapper::getAdminGroupMembershipList()
{
    if (!m_adminGroupList.isEmpty())
        return m_adminGroupList;
    const QVariant answer = getPlistFromDsclUsingArgs(
        {QStringLiteral("read"), LocalGroups + QStringLiteral("admin"), QStringLiteral("GroupMembership")});
    if (answer.typeId() == QMetaType::QVariantMap)
        m_adminGroupList.append(
            answer.toMap().value(AttributePrefix + QStringLiteral("GroupMembership")).toStringList());
    return m_adminGroupList;
}

QVariant DirectoryServiceWrapper::getPlistFromDsclUsingArgs(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return {};
    const QStringList attributes = arguments.mid(2);
    if (arguments.first() == QLatin1String("read"))
        return readRecord(arguments.at(1), attributes);
    if (arguments.first() == QLatin1String("readall"))
        return readAllRecords(arguments.at(1), attributes);
    return {};
}

UserAccount DirectoryServiceWrapper::userAccountFromDsclEntry(const QVariantMap &entry)
{
    UserAccount account;
    account.setUniqueId(valueForKey(QStringLiteral("UniqueID"), entry));
    account.setUserName(valueForKey(QStringLiteral("RecordName"), entry));
    account.setRealName(valueForKey(QStringLiteral("RealName"), entry));
    account.setHomeDirectory(valueForKey(QStringLiteral("NFSHomeDirectory"), entry));
    if (support::ZUNOSearch::isEmptyAfterTrim(account.homeDirectory()))
        account.setHomeDirectory(valueForKey(QStringLiteral("HomeDirectory"), entry));
    account.setUsingFileVault(isLegacyFileVaultEnabledInUserInfo(entry));
    account.setAdmin(isUserInAdminGroup(account.userName()));
    return account;
}

QString DirectoryServiceWrapper::valueForKey(const QString &attribute, const QVariantMap &entry)
{
    const QVariant value = entry.value(AttributePrefix + attribute);
    if (!value.isValid())
        return QStringLiteral("");
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QStringLiteral("") : list.first().toString();
    }
    return value.toString();
}

bool DirectoryServiceWrapper::isLegacyFileVaultEnabledInUserInfo(const QVariantMap &entry)
{
    const QString home = valueForKey(QStringLiteral("HomeDirectory"), entry);
    if (support::ZUNOSearch::isEmptyAfterTrim(home))
        return false;
    return home.contains(QLatin1String("sparseimage")) || home.contains(QLatin1String("sparsebundle"));
}

DirectoryQuery DirectoryServiceWrapper::queryDefaultSessionForUsername(const QString &name, ZUNOError *)
{
    DirectoryQuery query;
    query.value = name;
    return query;
}

std::optional<DirectoryRecord> DirectoryServiceWrapper::recordForUsername(const QString &name,
                                                                          ZUNOError *error)
{
    const DirectoryQuery query = queryDefaultSessionForUsername(name, error);
    const auto record = platform::UserDirectory::instance().searchAccount(query.value);
    if (!record)
        return std::nullopt;
    return DirectoryRecord{record->name};
}

bool DirectoryServiceWrapper::changePasswordForUsername(const QString &name, const QString &oldPassword,
                                                        const QString &newPassword, ZUNOError *error)
{
    // Refused before the lookup too: such a value must never reach a tool.
    const QString refusal = refusalReason(name, newPassword);
    if (!refusal.isEmpty())
        return passwordNotChanged(error, name, refusal);
    const auto record = recordForUsername(name, error);
    if (!record) {
        setError(
            error,
            ZUNOError::withMessage(
                ZBErrorDomain, ZBUserNotFoundCode,
                QStringLiteral("The user %1 could not be found in the Local Users Database.").arg(name)));
        return false;
    }
    return changePassword(*record, oldPassword.isEmpty() ? QString() : oldPassword, newPassword, error);
}

bool DirectoryServiceWrapper::changePassword(const DirectoryRecord &record, const QString &oldPassword,
                                             const QString &newPassword, ZUNOError *error)
{
    const QString &name = record.recordName;
    if (!platform::AccountPasswords::canChangePasswords())
        return passwordNotChanged(error, name, QStringLiteral("changing a password needs root"));
    if (!oldPassword.isNull()) {
        using platform::AccountPasswords::Verdict;
        const Verdict verdict = platform::AccountPasswords::checkPassword(name, oldPassword);
        if (verdict == Verdict::Mismatch)
            return passwordNotChanged(error, name, QStringLiteral("the old password is not correct"));
        if (verdict == Verdict::Unavailable)
            return passwordNotChanged(error, name, QStringLiteral("the old password cannot be checked"));
    }
    QString failure;
    if (!platform::AccountPasswords::changePassword(name, newPassword, &failure))
        return passwordNotChanged(error, name, failure);
    return true;
}

} // namespace zuno::agent
