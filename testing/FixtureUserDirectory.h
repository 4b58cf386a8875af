#pragma once
// A user directory made of passwd and group texts that the test gives: the search and the
// local lookups both answer from them. Installs itself while it lives.

#include "platform/UserDirectory.h"

#include <QMap>

namespace zuno::testing {

class FixtureUserDirectory : public platform::UserDirectory {
public:
    // Lines in the forms of /etc/passwd and /etc/group.
    FixtureUserDirectory(const QString &passwdText, const QString &groupText);
    ~FixtureUserDirectory() override;
    FixtureUserDirectory(const FixtureUserDirectory &) = delete;
    FixtureUserDirectory &operator=(const FixtureUserDirectory &) = delete;

    std::optional<platform::UserRecord> searchAccount(const QString &name) const override;
    QList<platform::UserRecord> localAccounts() const override;
    QStringList localGroupMembers(const QString &group) const override;

    // How often each lookup ran, for caches.
    int localAccountsCalls() const { return m_localAccountsCalls; }
    int groupCalls() const { return m_groupCalls; }

private:
    QList<platform::UserRecord> m_accounts;
    QMap<QString, QStringList> m_groups;
    mutable int m_localAccountsCalls = 0;
    mutable int m_groupCalls = 0;
};

} // namespace zuno::testing
