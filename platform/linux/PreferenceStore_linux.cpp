#include "platform/PreferenceStore.h"

#include "platform/Clock.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/SidecarFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

// The process-wide state of one domain file: the cache that reads see and the keys changed
// here since the last write (an invalid value marks a removal). Readers take only the
// mutex, which is never held while waiting for another program.
struct PreferenceStore::Domain {
    QString path;
    NewFileMode newFileMode = NewFileMode::Shared;
    // The order: writing (one read-modify-write of the file at a time in this process), then
    // the lock file beside the file (SidecarFileLock, a bounded wait), then mutex (the cache),
    // which is held only to read or change the cache.
    std::mutex writing;
    std::mutex mutex;
    bool loaded = false;
    QVariantMap values;
    QVariantMap pending;
};

namespace {

ZUNOError storeError(PreferenceStore::ErrorCode code, const QString &message)
{
    return ZUNOError::withMessage(PreferenceStoreErrorDomain, code, message);
}

std::shared_ptr<PreferenceStore::Domain> domainForPath(const QString &path, PreferenceStore::Scope scope)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<PreferenceStore::Domain>> domains;
    std::lock_guard lock(mutex);
    auto &domain = domains[path];
    if (!domain) {
        domain = std::make_shared<PreferenceStore::Domain>();
        domain->path = path;
        // A user's preferences are his alone; system ones are readable by every program.
        domain->newFileMode =
            scope == PreferenceStore::Scope::System ? NewFileMode::Shared : NewFileMode::Private;
    }
    return domain;
}

// The file's dictionary; an empty one when there is no file yet. A file that exists but
// holds no dictionary is an error, so that a write never replaces what could not be read.
bool readDomainFile(const QString &path, QVariantMap &values, ZUNOError *error)
{
    values.clear();
    const QFileInfo info(path);
    if (!info.exists() || info.size() == 0)
        return true;
    ZUNOError readError;
    const QVariant contents = readPropertyList(path, &readError);
    if (contents.typeId() != QMetaType::QVariantMap) {
        const QString reason = readError.isNull() ? QStringLiteral("The file holds no dictionary.")
                                                  : readError.localizedDescription();
        setError(error, storeError(PreferenceStore::UnreadableFile,
                                   QStringLiteral("Unable to read preferences '%1': %2 "
                                                  "It is left as it is.")
                                       .arg(path, reason)));
        return false;
    }
    values = contents.toMap();
    return true;
}

void applyChanges(QVariantMap &values, const QVariantMap &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isValid())
            values.insert(it.key(), it.value());
        else
            values.remove(it.key());
    }
}

// Changes are only ever made to a loaded domain, so there are none to apply here.
void ensureLoaded(PreferenceStore::Domain &domain)
{
    if (domain.loaded)
        return;
    readDomainFile(domain.path, domain.values, nullptr);
    domain.loaded = true;
}

// The read-modify-write of the file. The caller holds no lock: readers go on answering
// from the cache while this waits for the file's lock.
bool writeDomain(PreferenceStore::Domain &domain, const std::function<void(QVariantMap &)> &change,
                 ZUNOError *error)
{
    const std::lock_guard writing(domain.writing);
    const SidecarFileLock lock(domain.path);
    if (!lock.isHeld()) {
        setError(error,
                 storeError(
                     PreferenceStore::LockFailed,
                     QStringLiteral("Unable to lock preferences '%1': %2").arg(domain.path, lock.failure())));
        return false;
    }
    QVariantMap changes;
    {
        const std::lock_guard guard(domain.mutex);
        changes = domain.pending;
    }
    QVariantMap values;
    if (!readDomainFile(domain.path, values, error))
        return false;
    applyChanges(values, changes);
    if (change)
        change(values);
    if (!writePropertyList(domain.path, values, domain.newFileMode, error))
        return false;
    const std::lock_guard guard(domain.mutex);
    // What was set while the file was written stays pending, and in the cache.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (domain.pending.contains(it.key()) && domain.pending.value(it.key()) == it.value())
            domain.pending.remove(it.key());
    }
    domain.values = values;
    applyChanges(domain.values, domain.pending);
    domain.loaded = true;
    return true;
}

} // namespace

PreferenceStore::PreferenceStore(const QString &domain, Scope scope)
    : m_domain(domain), m_scope(scope), m_state(domainForPath(filePath(), scope))
{
}

PreferenceStore::PreferenceStore(const QString &domain, const QString &homeFolder)
    : m_domain(domain), m_scope(Scope::CurrentUser),
      m_homeFolder(homeFolder.isNull() ? QStringLiteral("") : homeFolder),
      m_state(domainForPath(filePath(), m_scope))
{
}

PreferenceStore::~PreferenceStore() = default;

QString PreferenceStore::filePath() const
{
    const QString folder = m_scope == Scope::System ? QStringLiteral("/Library/Preferences/")
                                                    : QStringLiteral("~/Library/Preferences/");
    const QString macPath = folder + m_domain + QStringLiteral(".plist");
    return m_homeFolder.isNull() ? mapPath(macPath) : mapPathForHome(macPath, m_homeFolder);
}

QVariant PreferenceStore::value(const QString &key) const
{
    std::lock_guard lock(m_state->mutex);
    ensureLoaded(*m_state);
    return m_state->values.value(key);
}

QVariantMap PreferenceStore::dictionary() const
{
    std::lock_guard lock(m_state->mutex);
    ensureLoaded(*m_state);
    return m_state->values;
}

void PreferenceStore::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_state->mutex);
    ensureLoaded(*m_state);
    applyChanges(m_state->values, {{key, value}});
    m_state->pending.insert(key, value);
}

void PreferenceStore::removeValue(const QString &key)
{
    setValue(key, QVariant());
}

bool PreferenceStore::synchronize(ZUNOError *error)
{
    std::unique_lock lock(m_state->mutex);
    if (!m_state->pending.isEmpty()) {
        lock.unlock();
        return writeDomain(*m_state, nullptr, error);
    }
    QVariantMap values;
    if (!readDomainFile(m_state->path, values, error))
        return false;
    m_state->values = values;
    m_state->loaded = true;
    return true;
}

bool PreferenceStore::modify(const std::function<void(QVariantMap &)> &change, ZUNOError *error)
{
    return writeDomain(*m_state, change, error);
}

} // namespace zuno::platform
