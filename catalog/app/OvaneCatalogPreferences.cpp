/*
 * Gives typed access to single keys of one preference store. Each write goes through the store's
 * modify, whose callback changes only its own key in the dictionary. badgeNumber synchronizes
 * before it reads, since other processes change the count, while the other getters take the value
 * the store already holds.
 */
#include "catalog/app/OvaneCatalogPreferences.h"

#include "platform/IntegerKind.h"

#include <limits>

namespace ovane {

using zuno::ZUNOError;
using zuno::platform::IntegerKind;
using zuno::platform::integerKind;
using zuno::platform::saturatingAdd;

namespace {

constexpr qint64 kMaxCount = std::numeric_limits<qint64>::max();

QString windowFrameKey(const QString &autosaveName)
{
    return QStringLiteral("NSWindow Frame ") + autosaveName;
}

// The stored count; an unsigned value beyond the signed range (another writer's) stays at the
// limit instead of turning negative.
qint64 countValue(const QVariant &value)
{
    // The kind is tested first because toULongLong turns a signed -1 into 18446744073709551615,
    // which would then pass for a huge count. An unsigned 9223372036854775808 is one above the
    // limit and gives 9223372036854775807.
    if (integerKind(value) == IntegerKind::Unsigned && value.toULongLong() > quint64(kMaxCount))
        return kMaxCount;
    return value.toLongLong();
}

} // namespace

OvaneCatalogPreferences::OvaneCatalogPreferences() : m_store(OvanePreferencesDomain) {}

qint64 OvaneCatalogPreferences::badgeNumber()
{
    // Only an unreadable file gives 0; after another synchronize error the count still comes from
    // the value the store holds.
    ZUNOError error;
    // A file that can no longer be read counts as 0, whatever this process read before.
    if (!m_store.synchronize(&error) && error.code() == zuno::platform::PreferenceStore::UnreadableFile)
        return 0;
    return countValue(m_store.value(OvaneBadgeNbrKey));
}

bool OvaneCatalogPreferences::setBadgeNumber(qint64 count, ZUNOError *error)
{
    return store(OvaneBadgeNbrKey, QVariant::fromValue<qint64>(count), error);
}

bool OvaneCatalogPreferences::addToBadgeNumber(qint64 quantity, qint64 *count, ZUNOError *error)
{
    qint64 stored = 0;
    const bool done = m_store.modify(
        [&](QVariantMap &values) {
            // The sum is formed inside the callback, from the dictionary being changed, so a count
            // read earlier can't go stale in between. At the upper limit, adding 1 leaves the
            // count unchanged.
            stored = saturatingAdd(countValue(values.value(OvaneBadgeNbrKey)), quantity);
            values.insert(OvaneBadgeNbrKey, QVariant::fromValue<qint64>(stored));
        },
        error);
    // A sum from the callback was not written, or the callback did not run, so the count is worked
    // out again from a fresh read.
    if (!done)
        stored = saturatingAdd(badgeNumber(), quantity);
    if (count)
        *count = stored;
    return done;
}

QString OvaneCatalogPreferences::lastOpenedOvaneVersion() const
{
    return m_store.value(LastOpenedOvaneVersionKey).toString();
}

bool OvaneCatalogPreferences::setLastOpenedOvaneVersion(const QString &version, ZUNOError *error)
{
    return store(LastOpenedOvaneVersionKey, version, error);
}

bool OvaneCatalogPreferences::debugMode() const
{
    return m_store.value(DebugModeKey).toBool();
}

QString OvaneCatalogPreferences::windowFrame(const QString &autosaveName) const
{
    return m_store.value(windowFrameKey(autosaveName)).toString();
}

bool OvaneCatalogPreferences::setWindowFrame(const QString &autosaveName, const QString &frame,
                                             ZUNOError *error)
{
    return store(windowFrameKey(autosaveName), frame, error);
}

bool OvaneCatalogPreferences::store(const QString &key, const QVariant &value, ZUNOError *error)
{
    return m_store.modify([&](QVariantMap &values) { values.insert(key, value); }, error);
}

} // namespace ovane
