#pragma once
// The catalog application's own preference domain "com.zunosoftware.ovane", the user's file
// ~/Library/Preferences/com.zunosoftware.ovane.plist (through the path map): the Dock badge's
// count and what the application keeps from one run to the next.
//
// The per-user agent (which lowers the count when a catalog alert is clicked) and the Dock
// tile plug-in (which draws it) use the same file, the same key OvaneBadgeNbr (a property-list
// integer) and the same lock: every change is one read-modify-write of the whole file under
// the preference store's lock, replaced atomically, so that no writer loses another's change
// and every other key survives. A file that exists but holds no dictionary is never
// overwritten: its writes fail with PreferenceStore::UnreadableFile.
//
// Threads: the application's main thread, or the only thread of the badge command line.

#include "daemonlink/OvaneBadgeContract.h"
#include "platform/PreferenceStore.h"

#include <QString>

namespace ovane {

using zuno::daemonlink::OvaneBadgeNbrKey;
using zuno::daemonlink::OvanePreferencesDomain;
inline const QString LastOpenedOvaneVersionKey = QStringLiteral("LastOpenedOvaneVersion");
inline const QString DebugModeKey = QStringLiteral("debug_mode");

class OvaneCatalogPreferences {
public:
    OvaneCatalogPreferences();

    QString filePath() const { return m_store.filePath(); }

    // The count as the file holds it now (this process's cache is written and read again
    // first); 0 when the key or the file is missing or the file cannot be read.
    qint64 badgeNumber();
    // Stores count; a missing file is created holding it.
    bool setBadgeNumber(qint64 count, zuno::ZUNOError *error = nullptr);
    // Adds quantity to the stored count (saturating at the 64-bit limits) in one locked
    // read-modify-write. *count (when given) is the count stored; when nothing could be
    // stored, the count as the file reads now plus quantity (what the badge then shows).
    bool addToBadgeNumber(qint64 quantity, qint64 *count = nullptr, zuno::ZUNOError *error = nullptr);

    // The application's version at its last launch with a window; null before the first.
    QString lastOpenedOvaneVersion() const;
    bool setLastOpenedOvaneVersion(const QString &version, zuno::ZUNOError *error = nullptr);
    // The debug switch of the application's logs.
    bool debugMode() const;
    // The saved frame of the window named autosaveName ("NSWindow Frame <name>"); null when
    // none was saved.
    QString windowFrame(const QString &autosaveName) const;
    bool setWindowFrame(const QString &autosaveName, const QString &frame, zuno::ZUNOError *error = nullptr);

private:
    bool store(const QString &key, const QVariant &value, zuno::ZUNOError *error);

    zuno::platform::PreferenceStore m_store;
};

} // namespace ovane
