/*
 * Parses both texts once, in the constructor, and installs itself only when the tables are full;
 * later lookups just read them, and the local ones also count their calls.
 */
#include "testing/FixtureUserDirectory.h"

namespace zuno::testing {
namespace {

// Drops a line without exactly fieldCount fields. Empty fields count, so "staff:x:50:" has four
// and passes as a group without members.
QList<QStringList> fieldsOfLines(const QString &text, int fieldCount)
{
    QList<QStringList> entries;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(':'));
        if (fields.size() == fieldCount)
            entries.append(fields);
    }
    return entries;
}

} // namespace

FixtureUserDirectory::FixtureUserDirectory(const QString &passwdText, const QString &groupText)
{
    // The password and group number, f[1] and f[3], are not kept. A user number that isn't numeric
    // becomes 0.
    for (const QStringList &f : fieldsOfLines(passwdText, 7))
        m_accounts.append(platform::UserRecord{f[0], f[2].toUInt(), f[4], f[5], f[6]});
    // A group named twice keeps its last line's members.
    for (const QStringList &f : fieldsOfLines(groupText, 4))
        m_groups.insert(f[0], f[3].split(QLatin1Char(','), Qt::SkipEmptyParts));
    platform::UserDirectory::install(this);
}

FixtureUserDirectory::~FixtureUserDirectory()
{
    platform::UserDirectory::install(nullptr);
}

std::optional<platform::UserRecord> FixtureUserDirectory::searchAccount(const QString &name) const
{
    for (const platform::UserRecord &record : m_accounts) {
        if (record.name == name)
            return record;
    }
    return std::nullopt;
}

QList<platform::UserRecord> FixtureUserDirectory::localAccounts() const
{
    ++m_localAccountsCalls;
    return m_accounts;
}

QStringList FixtureUserDirectory::localGroupMembers(const QString &group) const
{
    ++m_groupCalls;
    // An unknown group gives an empty list, just like one without members.
    return m_groups.value(group);
}

} // namespace zuno::testing
