#pragma once
// The catalog application's per-user preference domain "com.zunosoftware.ovane" as the agent
// uses it: the badge count that Ovane and its Dock tile show, the user name the management
// server gives for this computer and the first-login marks. The file is the one of the user at
// the console when the object is made (the agent's own user with nobody there); every change
// reads it again and is one locked read-modify-write shared with Ovane's own writes, made with
// the file-system rights of the home's owner. A change that cannot take the lock within 5
// seconds is dropped with one client-log line. No file is touched for a home that is empty or
// not an absolute path; for a home that does not exist (it is never made here), the first
// change dropped says so in the client log.
//
// One thread at a time per object; several objects, threads and processes may change the
// same file at once.

#include "daemonlink/OvaneBadgeContract.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::agent {

using daemonlink::OvaneBadgeNbrKey;
using daemonlink::OvanePreferencesDomain;
inline const QString LastLoggedInUserKey = QStringLiteral("LastLoggedInUser");
inline const QString UserLoggedInForFirstTimeKey = QStringLiteral("UserLoggedInForFirstTime");

class OvanePreferences {
public:
    // Finds the file of the console user's home now (ovanePrefsPath).
    OvanePreferences();
    // The file of the given home folder, for a caller (or a test) that knows it.
    explicit OvanePreferences(const QString &homeFolder);
    ~OvanePreferences();
    OvanePreferences(const OvanePreferences &) = delete;
    OvanePreferences &operator=(const OvanePreferences &) = delete;

    // The file's full path; empty when the home folder is unusable.
    QString ovanePreferencesPath() const { return m_ovanePreferencesPath; }
    // The contents last read by readPrefs; nothing before the first read or when unreadable.
    std::optional<QVariantMap> ovanePlist() const { return m_ovanePlist; }

    // Adds delta to the stored badge count (an absent count is 0); the result is at least 0.
    void addToOvanePlistBadgeQty(qint64 delta);
    // Stores quantity as the badge count as it is, without a floor.
    void updateOvanePlistWithBadgeQty(qint64 quantity);

    // Asks the management server at vrqUrl for the directory user of this computer, stores the
    // answer under LastLoggedInUser and returns it: the whole text of the server's answer, or
    // "" when there is none, it is not UTF-8, it holds the server's error token or the request
    // failed (logged).
    QString retrieveLoggedInUserWithVrqUrl(const QString &vrqUrl, bool allowInvalidCertificate);

    // First-login bookkeeping; each reads the file again first.
    QString lastLoggedInUser(); // null when absent
    bool userLoggedInForFirstTime();
    bool isLastLoggedInUserSetAlready();
    void writeLastLoggedInUser(const QString &name);
    void clearUserLoggedInForFirstTime();

    // The steps of the above.
    QString ovanePrefsPath();
    QString homeDirectory();
    QString homeDirectoryForUsername(const QString &name);
    QString currentConsoleUsername();
    void readPrefs();
    QVariantMap mutableDictionaryFromPrefsFilePath(const QString &path);
    QVariantMap mutableDictionaryWithContentsOfFile(const QString &path);
    // An invalid value removes the key. false when nothing was written.
    bool writePrefData(const QVariant &value, const QString &key, const QString &path);
    // Replaces the file's whole contents.
    bool writeDictionary(const QVariantMap &dictionary, const QString &path);
    // Mode 0755 on the file; a failure is logged.
    void updatePermissions();
    // Other programs read the file anew on "com.zunosoftware.ovane.badgeUpdate": nothing to do.
    void synchronizePrefs() {}
    QString ovaneUrlFromVrqUrl(const QString &vrqUrl) const;
    QString retrieveLoggedInUserFromAuthUrl(const QUrl &url, bool allowInvalidCertificate);
    static QString loggedInUsernameFromVrqResponseData(const QByteArray &data);

private:
    // Runs body with the file-system rights of the home folder's owner; false when they
    // cannot be taken (logged) or the home cannot be read (why in homeUnreadable).
    bool asHomeOwner(const std::function<void()> &body, ZUNOError *homeUnreadable = nullptr) const;
    // One locked read-modify-write of path with the home owner's rights; false (logged) when
    // it could not be made.
    bool modifyFile(const QString &path, const std::function<void(QVariantMap &)> &change);

    QString m_homeFolder;
    QString m_ovanePreferencesPath;
    std::optional<QVariantMap> m_ovanePlist;
    // A change dropped for a home that cannot be read is logged once per object.
    bool m_reportedUnreadableHome = false;
};

} // namespace zuno::agent
