#pragma once
// Preference domains shared by the system's programs: one property-list dictionary per
// domain, per user ("~/Library/Preferences/<domain>.plist") or system-wide
// ("/Library/Preferences/<domain>.plist"), both through the path map; a user's domain may
// also be named in a given home folder (another user's, for a program that serves that user).
//
// Every store object of one domain file in a process shares one cache, so a value set is
// read back at once, before synchronize. synchronize writes the keys changed in this process
// over what the file holds now (keys written by other programs survive) and rereads it.
// Several programs write the same domains: every read-modify-write of the file holds an
// advisory lock on a lock file beside it (readable by its owner alone), and the file is
// replaced whole and atomically. A write waits a few seconds at most for that lock, then
// fails with LockFailed; reads never wait for it. A file that cannot be read is never
// overwritten: its writes fail with UnreadableFile, naming the file.

#include "platform/ZUNOError.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace zuno::platform {

inline const QString PreferenceStoreErrorDomain = QStringLiteral("com.zunosoftware.platform.preferences");

class PreferenceStore {
public:
    enum class Scope { CurrentUser, System };
    // Codes of PreferenceStoreErrorDomain.
    enum ErrorCode { LockFailed = 1, UnreadableFile = 2 };

    explicit PreferenceStore(const QString &domain, Scope scope = Scope::CurrentUser);
    // The user's domain in homeFolder (mapPathForHome), whoever runs this process. The caller
    // makes sure that homeFolder is an absolute path.
    PreferenceStore(const QString &domain, const QString &homeFolder);
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore &) = delete;
    PreferenceStore &operator=(const PreferenceStore &) = delete;

    QString domain() const { return m_domain; }
    Scope scope() const { return m_scope; }
    // The file the domain lives in.
    QString filePath() const;

    // The value of key; an invalid QVariant when the domain has no such key.
    QVariant value(const QString &key) const;
    // The whole domain.
    QVariantMap dictionary() const;
    // Changes the cache now and the file at the next synchronize. An invalid value removes
    // the key.
    void setValue(const QString &key, const QVariant &value);
    void removeValue(const QString &key);

    // Writes this process's pending changes (when there are any) and rereads the file.
    bool synchronize(ZUNOError *error = nullptr);

    // One read-modify-write under the lock: the file as it is now, with this process's
    // pending changes, is handed to change and the result written at once. For values that
    // several programs change (counters, lists): nothing another writer did is lost. change
    // runs under the domain's write lock and the file's: it edits the dictionary and nothing
    // else (no store of the same domain, no wait for another thread).
    bool modify(const std::function<void(QVariantMap &)> &change, ZUNOError *error = nullptr);

    struct Domain;

private:
    QString m_domain;
    Scope m_scope;
    QString m_homeFolder; // null: the current user's
    std::shared_ptr<Domain> m_state;
};

} // namespace zuno::platform
