#pragma once
// Local user accounts and their passwords. Lookups answer entries in the directory tool's
// form (attribute "dsAttrTypeStandard:<name>" -> list of texts), made from the host's user
// directory (platform/UserDirectory.h) for the record paths below; each entry becomes a
// UserAccount. A password change checks the old password and sets the new one through
// platform/AccountPasswords.h. Caches (user names, administrators) live as long as the wrapper and
// are refilled only while empty. One thread at a time.

#include "agent/BaseSystemCommandWrapper.h"
#include "agent/UserAccount.h"
#include "platform/ZUNOError.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zuno::agent {

inline const QString ZBErrorDomain = QStringLiteral("com.zunosoftware.core.errors");
inline constexpr qint64 ZBUserNotFoundCode = 1;
inline constexpr qint64 ZBPasswordNotChangedCode = 2;

// A lookup of one user record by its exact name in the authentication node.
struct DirectoryQuery {
    QString node = QStringLiteral("authentication");
    QString recordType = QStringLiteral("users");
    QString attribute = QStringLiteral("RecordName");
    QString value;
    int maximumResults = 1;
};

// A user record found by a query.
struct DirectoryRecord {
    QString recordName;
};

class DirectoryServiceWrapper : public BaseSystemCommandWrapper {
public:
    // The account of a name from every account source; all texts empty when there is none.
    UserAccount userAccountByUsername(const QString &name);
    // The local accounts, in the local account file's order.
    QList<UserAccount> allUserAccounts();
    // Without hidden users, only people's accounts (platform::isHiddenUserId).
    QList<UserAccount> userAccountsIncludingHiddenUsers(bool includeHidden);
    QStringList allUserNames();
    bool doesUserExist(const QString &name);
    bool doesUserExist(const QString &name, bool ignoreCase);
    bool doesUserExistWithRealName(const QString &realName, bool ignoreCase);
    // Compares the text property `key` ("userName", "realName", ...) of every local account.
    bool doesUserKey(const QString &key, const QString &value, bool ignoreCase);
    bool isUserInAdminGroup(const QString &name);
    QStringList getAdminGroupMembershipList();

    // "read <record> <attributes...>" (an entry) and "readall <folder> <attributes...>" (a
    // list of entries) for the user records "/Search/Users/<name>", "/Local/Default/Users"
    // and the groups "/Local/Default/Groups/<group>"; an invalid QVariant for anything else.
    QVariant getPlistFromDsclUsingArgs(const QStringList &arguments);
    UserAccount userAccountFromDsclEntry(const QVariantMap &entry);
    // The first text of the attribute's list, the text of a plain value, else "".
    static QString valueForKey(const QString &attribute, const QVariantMap &entry);
    static bool isLegacyFileVaultEnabledInUserInfo(const QVariantMap &entry);

    DirectoryQuery queryDefaultSessionForUsername(const QString &name, ZUNOError *error = nullptr);
    std::optional<DirectoryRecord> recordForUsername(const QString &name, ZUNOError *error = nullptr);
    // Checks a non-empty old password first, then sets the new one. Needs root. Names with
    // ":" or a line break and passwords with a line break are refused before anything runs.
    bool changePasswordForUsername(const QString &name, const QString &oldPassword,
                                   const QString &newPassword, ZUNOError *error = nullptr);

private:
    bool changePassword(const DirectoryRecord &record, const QString &oldPassword, const QString &newPassword,
                        ZUNOError *error);

    QStringList m_adminGroupList;
    QStringList m_userList;
};

} // namespace zuno::agent
