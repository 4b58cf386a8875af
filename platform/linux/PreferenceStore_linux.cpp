#include "platform/PreferenceStore.h"

#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/linux/SidecarFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace zuno::platform {

// The process-wide state of one domain file: the cache that reads see and the keys changed
// here since the last write (an invalid value marks a removal).
struct PreferenceStore::Domain {
    QString path;
    std::mutex mutex;
    bool loaded = false;
    QVariantMap values;
    QVariantMap pending;
};

namespace {

enum ErrorCode { LockFailed = 1, UnreadableFile = 2 };

ZUNOError storeError(ErrorCode code, const QString &message)
{
    return ZUNOError::withMessage(PreferenceStoreErrorDomain, code, message);
}

std::shared_ptr<PreferenceStore::Domain> domainForPath(const QString &path)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<PreferenceStore::Domain>> domains;
    std::lock_guard lock(mutex);
    auto &domain = domains[path];
    if (!domain) {
        domain = std::make_shared<PreferenceStore::Domain>();
        domain->path = path;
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
        setError(error, storeError(UnreadableFile, QStringLiteral("Unable to read preferences '%1': %2")
                                                       .arg(path, readError.localizedDescription())));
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

// The read-modify-write of the file; the caller holds the domain's mutex.
bool writeDomain(PreferenceStore::Domain &domain, const std::function<void(QVariantMap &)> &change,
                 ZUNOError *error)
{
    const SidecarFileLock lock(domain.path);
    if (!lock.isHeld()) {
        setError(error,
                 storeError(LockFailed, QStringLiteral("Unable to lock preferences '%1': %2")
                                            .arg(domain.path, QString::fromLocal8Bit(std::strerror(errno)))));
        return false;
    }
    QVariantMap values;
    if (!readDomainFile(domain.path, values, error))
        return false;
    applyChanges(values, domain.pending);
    if (change)
        change(values);
    if (!writePropertyList(domain.path, values, error))
        return false;
    domain.pending.clear();
    domain.values = values;
    domain.loaded = true;
    return true;
}

} // namespace

PreferenceStore::PreferenceStore(const QString &domain, Scope scope)
    : m_domain(domain), m_scope(scope), m_state(domainForPath(filePath()))
{
}

PreferenceStore::~PreferenceStore() = default;

QString PreferenceStore::filePath() const
{
    const QString folder = m_scope == Scope::System ? QStringLiteral("/Library/Preferences/")
                                                    : QStringLiteral("~/Library/Preferences/");
    return mapPath(folder + m_domain + QStringLiteral(".plist"));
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
    std::lock_guard lock(m_state->mutex);
    if (!m_state->pending.isEmpty())
        return writeDomain(*m_state, nullptr, error);
    QVariantMap values;
    if (!readDomainFile(m_state->path, values, error))
        return false;
    m_state->values = values;
    m_state->loaded = true;
    return true;
}

bool PreferenceStore::modify(const std::function<void(QVariantMap &)> &change, ZUNOError *error)
{
    std::lock_guard lock(m_state->mutex);
    return writeDomain(*m_state, change, error);
}

} // namespace zuno::platform
