#pragma once
// The directory of user accounts: a search over every account source the host knows (files,
// network directories) and the local account files alone, with the local groups' members.
// Tests install a directory of their own (testing/FixtureUserDirectory.h).

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuno::platform {

struct UserRecord {
    QString name;
    uint uid = 0;
    QString gecos;
    QString home;
    QString shell;
};

class UserDirectory {
public:
    virtual ~UserDirectory() = default;
    // The account of a login name in every source of the host; nothing when none has it.
    virtual std::optional<UserRecord> searchAccount(const QString &name) const = 0;
    // The accounts of the local account file ("/private/etc/passwd"), in file order.
    virtual QList<UserRecord> localAccounts() const = 0;
    // The members of a local group ("/private/etc/group"); empty when there is no such group.
    virtual QStringList localGroupMembers(const QString &group) const = 0;

    // The process's directory (the host's unless a test installed another).
    static UserDirectory &instance();
    // Installs a directory for the process; nullptr restores the host's. Not owned.
    static void install(UserDirectory *directory);
};

// Whether an account id belongs to the system rather than to a person: below UID_MIN of the
// mapped "/private/etc/login.defs" (1000 when it names none), or the overflow id 65534.
bool isHiddenUserId(qint64 uid);

// The full name in a GECOS field: the text up to its first comma.
QString realNameOfGecos(const QString &gecos);

} // namespace zuno::platform
