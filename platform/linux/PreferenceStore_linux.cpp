#include "platform/PreferenceStore.h"

#include "platform/Clock.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"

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
    std::mutex writing; // one read-modify-write of the file at a time in this process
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

// How long a write waits for the lock file before it gives up, and the longest pause
// between two attempts.
constexpr qint64 kLockWaitMs = 5000;
constexpr qint64 kLongestLockPauseMs = 25;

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

// An exclusive flock on "<file>.lock" beside the domain file, held while it lives. The
// domain file itself cannot carry the lock: each write replaces it with a new file. The
// lock file is its owner's alone (flock works on a descriptor opened for reading, so a
// file others can open is a lock they can hold for ever), and the wait for it is bounded.
class DomainFileLock {
public:
    explicit DomainFileLock(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        restrictToOwner();
        if (!acquire())
            closeDescriptor(m_fd); // closing drops the lock
    }
    ~DomainFileLock() { closeDescriptor(m_fd); }
    DomainFileLock(const DomainFileLock &) = delete;
    DomainFileLock &operator=(const DomainFileLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    QString failure() const { return m_failure; }

private:
    // Lock files made before they were private may still be readable by others.
    void restrictToOwner()
    {
        struct stat st {};
        if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            ::fchmod(m_fd, 0600);
    }

    // Non-blocking attempts with growing pauses on the process's clock, until the deadline.
    bool acquire()
    {
        Clock &clock = Clock::instance();
        const qint64 deadline = clock.monotonicMs() + kLockWaitMs;
        for (qint64 pause = 1;; pause = std::min(2 * pause, kLongestLockPauseMs)) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_failure = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (clock.monotonicMs() >= deadline) {
                m_failure =
                    QStringLiteral("Another program held the lock for %1 seconds.").arg(kLockWaitMs / 1000);
                return false;
            }
            clock.sleepMs(pause);
        }
    }

    int m_fd = -1;
    QString m_failure;
};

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
    const DomainFileLock lock(domain.path);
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
