#include "platform/linux/ExecEvents.h"

#include "platform/linux/ErrnoText.h"
#include "platform/linux/ExecEventsMounts.h"
#include "platform/linux/ExecEventsReader.h"
#include "platform/linux/ProgramInterpreter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// The kernel's error in place of a descriptor it could not make (Linux 6.13 and later), which the
// C library's headers of this system may not have yet.
constexpr unsigned kReportFdError = 0x00002000;

} // namespace

void ignoreOwnLoader(int group)
{
    const UniqueDescriptor loader = openOwnProgramInterpreter();
    if (!loader.isOpen())
        return;
    const QByteArray path = "/proc/self/fd/" + QByteArray::number(loader.get());
    ::fanotify_mark(group, FAN_MARK_ADD | FAN_MARK_IGNORED_MASK | FAN_MARK_IGNORED_SURV_MODIFY, FAN_OPEN_EXEC,
                    AT_FDCWD, path.constData());
}

class ExecEventsPrivate {
public:
    ExecEventsPrivate(uint uid, ExecEvents::Handlers handlers, ExecEvents::Options options)
        : m_handlers(std::move(handlers))
    {
        QByteArray testFolder;
        if (!options.testFolder.isEmpty()) {
            const QFileInfo folder(options.testFolder);
            testFolder = QFile::encodeName(folder.exists() ? folder.canonicalFilePath()
                                                           : QDir::cleanPath(folder.absoluteFilePath()));
        }
        if (!openGroups(testFolder.isEmpty() ? QByteArray("/") : testFolder))
            return;
        m_proc.reset(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        m_mounts = std::make_unique<ExecEventsMounts>(m_group.get(), m_heldGroup.get(), testFolder);
        m_reader = std::make_unique<ExecEventsReader>(
            ExecEventsReader::Sources{uid, m_group.get(), m_heldGroup.get(), m_reportsErrors, m_proc.get(),
                                      m_mounts.get(), std::move(options.readerTurn)});
        if (!m_proc.isOpen() || !m_mounts->isOpen() || !m_reader->isOpen()) {
            m_failure = errnoText(errno);
            m_reader.reset();
            m_mounts.reset();
            m_group.reset();
            return;
        }
        m_readyNotifier =
            std::make_unique<QSocketNotifier>(m_reader->readyDescriptor(), QSocketNotifier::Read);
        QObject::connect(m_readyNotifier.get(), &QSocketNotifier::activated, m_readyNotifier.get(),
                         [this] { takeRecords(); });
        m_reader->start();
    }

    ~ExecEventsPrivate()
    {
        // The marks go first, then the reader is joined, before the groups close.
        if (m_mounts)
            m_mounts->setMarked(false);
        m_reader.reset();
        m_mounts.reset();
    }

    bool isOpen() const { return m_group.isOpen(); }

    UniqueDescriptor openFile(const ExecEvents::Record &record) const
    {
        if (!m_mounts)
            return {};
        UniqueDescriptor file = m_mounts->open(record.file, O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (file.isOpen() || record.inode == 0)
            return file;
        // The root folder's file system may name no file by handle: the file at its path, where
        // it is still the one recorded.
        file.reset(::open(QFile::encodeName(record.path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat st {};
        if (file.isOpen() && (::fstat(file.get(), &st) != 0 || quint64(st.st_dev) != record.device ||
                              quint64(st.st_ino) != record.inode))
            file.reset();
        return file;
    }

    ExecEvents::Handlers m_handlers;
    QString m_failure;
    std::unique_ptr<ExecEventsMounts> m_mounts;

private:
    // The groups, and whether the kernel tells of starts with a pidfd: a mark on a folder (which
    // is never exec'd) is asked for and removed. The group of the descriptor kind takes a mark on
    // any file system, so it is the one asked.
    bool openGroups(const QByteArray &probe)
    {
        const unsigned common = FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK | FAN_REPORT_PIDFD;
        const unsigned eventFlags = O_RDONLY | O_LARGEFILE | O_CLOEXEC;
        m_reportsErrors = true;
        m_group.reset(::fanotify_init(common | FAN_REPORT_DFID_NAME_TARGET | kReportFdError, eventFlags));
        if (!m_group.isOpen() && errno == EINVAL) {
            m_reportsErrors = false;
            m_group.reset(::fanotify_init(common | FAN_REPORT_DFID_NAME_TARGET, eventFlags));
        }
        if (m_group.isOpen())
            m_heldGroup.reset(::fanotify_init(common | (m_reportsErrors ? kReportFdError : 0), eventFlags));
        if (!m_group.isOpen() || !m_heldGroup.isOpen()) {
            m_failure = QStringLiteral("fanotify: %1").arg(errnoText(errno));
            m_group.reset();
            return false;
        }
        const UniqueDescriptor folder(::open(probe.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isOpen() ||
            ::fanotify_mark(m_heldGroup.get(), FAN_MARK_ADD, FAN_OPEN_EXEC, folder.get(), ".") != 0) {
            m_failure = QStringLiteral("fanotify exec events: %1").arg(errnoText(errno));
            m_group.reset();
            return false;
        }
        ::fanotify_mark(m_heldGroup.get(), FAN_MARK_REMOVE, FAN_OPEN_EXEC, folder.get(), ".");
        return true;
    }

    // The owner's thread: takes every record waiting, then tells the losses since the last take.
    // What is taken is out of the queue before the handlers run, which may turn the event loop.
    void takeRecords()
    {
        std::vector<ExecEvents::Record> records = m_reader->takeRecords();
        if (!records.empty() && m_handlers.record) {
            if (m_handlers.recordsCame)
                m_handlers.recordsCame();
            for (ExecEvents::Record &record : records)
                m_handlers.record(record);
        }
        const ExecEvents::Losses losses = m_reader->takeLosses();
        if ((losses.overflowed || losses.lost != 0 || losses.unattributed != 0 ||
             !losses.failure.isEmpty()) &&
            m_handlers.dropped)
            m_handlers.dropped(losses);
    }

    UniqueDescriptor m_group;     // names files by handle
    UniqueDescriptor m_heldGroup; // of the descriptor kind: the root folder's mount, where needed
    bool m_reportsErrors = false;
    UniqueDescriptor m_proc;
    std::unique_ptr<ExecEventsReader> m_reader;
    std::unique_ptr<QSocketNotifier> m_readyNotifier;
};

ExecEvents::ExecEvents(uint uid, Handlers handlers, Options options)
    : d(std::make_unique<ExecEventsPrivate>(uid, std::move(handlers), std::move(options)))
{
}

ExecEvents::~ExecEvents() = default;

bool ExecEvents::isOpen() const
{
    return d->isOpen();
}

QString ExecEvents::failure() const
{
    return d->m_failure;
}

void ExecEvents::setMarked(bool marked)
{
    if (d->isOpen())
        d->m_mounts->setMarked(marked);
}

bool ExecEvents::isMarked() const
{
    return d->isOpen() && d->m_mounts->isMarked();
}

UniqueDescriptor ExecEvents::openFile(const Record &record) const
{
    return d->openFile(record);
}

} // namespace zuno::platform
