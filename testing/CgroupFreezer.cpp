/*
 * Makes a cgroup below the root of the mounted hierarchy, moves one process into it and switches
 * it between frozen and thawed through the kernel's control files. The constructor settles the
 * hierarchy's version and the folder, on which the other methods rely; an empty folder means that
 * no cgroup was made, so freeze() fails and the destructor does nothing. freeze() notes where the
 * process came from, and the destructor uses that to put it back before it removes the folder.
 */
#include "testing/CgroupFreezer.h"

#include "platform/Volumes.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace zuno::testing {

namespace {

const QString kFreezerV1 = QStringLiteral("/sys/fs/cgroup/freezer");

// The cgroup folder of pid in the hierarchy mounted at root: its line of /proc/<pid>/cgroup whose
// controllers are controllers ("" for the unified one).
QString cgroupOf(qint64 pid, const QString &root, const QByteArray &controllers)
{
    for (const QByteArray &line : readFile(QStringLiteral("/proc/%1/cgroup").arg(pid)).split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        // With root "/sys/fs/cgroup" and no controllers, the line "0::/user.slice/a.scope"
        // matches, and its text from offset 1 + 0 + 2 = 3 gives
        // "/sys/fs/cgroup/user.slice/a.scope". Cutting by offset keeps a path that itself holds
        // colons whole.
        if (fields.size() >= 3 && fields.at(1) == controllers)
            return root + QString::fromUtf8(line.mid(fields.at(0).size() + fields.at(1).size() + 2));
    }
    return {};
}

} // namespace

CgroupFreezer::CgroupFreezer()
{
    if (::geteuid() != 0) {
        m_failure = QStringLiteral("freezing a process in a cgroup takes root");
        return;
    }
    QString root;
    for (const platform::MountEntry &mount : platform::mountTable()) {
        if (mount.fileSystemType == QLatin1String("cgroup2"))
            root = mount.mountPoint;
    }
    m_unified = !root.isEmpty();
    // The v1 freezer is looked at only when no cgroup2 mount was found.
    if (!m_unified && QFileInfo::exists(kFreezerV1 + QStringLiteral("/tasks")))
        root = kFreezerV1;
    if (root.isEmpty()) {
        m_failure = QStringLiteral("no cgroup hierarchy can freeze here");
        return;
    }
    m_folder = root + QStringLiteral("/zuno-test-freezer-%1").arg(::getpid());
    // The kernel fills a new cgroup folder with its control files, so a missing one shows that
    // this hierarchy cannot freeze; the folder then goes again and m_folder is emptied to mark the
    // failure.
    if (!QDir().mkdir(m_folder) ||
        !QFileInfo::exists(
            m_folder + (m_unified ? QStringLiteral("/cgroup.freeze") : QStringLiteral("/freezer.state")))) {
        m_failure = QStringLiteral("cannot make a cgroup that freezes at %1").arg(m_folder);
        QDir().rmdir(m_folder);
        m_folder.clear();
    }
}

CgroupFreezer::~CgroupFreezer()
{
    if (m_folder.isEmpty())
        return;
    // Thawed first, so that the process can run again even if moving it back fails.
    setFrozen(false);
    if (m_pid > 0 && !m_cameFrom.isEmpty())
        writeTo(m_cameFrom + QStringLiteral("/cgroup.procs"), QByteArray::number(m_pid));
    // A process that has ended leaves the cgroup as it is reaped.
    waitUntil([this] { return readFile(m_folder + QStringLiteral("/cgroup.procs")).trimmed().isEmpty(); });
    // The kernel refuses to remove a cgroup that still holds a process, hence the wait before
    // this.
    QDir().rmdir(m_folder);
}

bool CgroupFreezer::freeze(qint64 pid)
{
    if (m_folder.isEmpty())
        return false;
    const QString root = QFileInfo(m_folder).path();
    // Read before the move, since afterwards /proc names the new cgroup.
    m_cameFrom = cgroupOf(pid, root, m_unified ? QByteArray() : QByteArray("freezer"));
    m_pid = pid;
    return !m_cameFrom.isEmpty() &&
           writeTo(m_folder + QStringLiteral("/cgroup.procs"), QByteArray::number(pid)) && setFrozen(true);
}

bool CgroupFreezer::thaw()
{
    return setFrozen(false);
}

bool CgroupFreezer::setFrozen(bool frozen)
{
    if (m_unified) {
        // The write only asks for the change; cgroup.events tells when the processes have really
        // reached the state.
        return writeTo(m_folder + QStringLiteral("/cgroup.freeze"), frozen ? "1" : "0") && waitUntil([&] {
                   return readFile(m_folder + QStringLiteral("/cgroup.events"))
                       .contains(frozen ? "frozen 1" : "frozen 0");
               });
    }
    const QByteArray state = frozen ? "FROZEN" : "THAWED";
    // The v1 file can read "FREEZING" for a while, so the whole text is compared once its line
    // break is trimmed.
    return writeTo(m_folder + QStringLiteral("/freezer.state"), state) && waitUntil([&] {
               return readFile(m_folder + QStringLiteral("/freezer.state")).trimmed() == state;
           });
}

bool CgroupFreezer::writeTo(const QString &file, const QByteArray &text) const
{
    QFile control(file);
    // QFile buffers the write, so the kernel's refusal of a value shows only at the flush.
    return control.open(QIODevice::WriteOnly) && control.write(text) == text.size() && control.flush();
}

} // namespace zuno::testing
