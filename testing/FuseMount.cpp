#include "testing/FuseMount.h"

#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/mount.h>
#include <sys/stat.h>

namespace zuno::testing {
namespace {

// The device of the item at path; 0 when it cannot be looked at, as a FUSE mount that refuses
// the caller cannot.
quint64 deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

} // namespace

FuseMount::FuseMount(const QString &program, const QStringList &arguments, const QString &mountPoint)
    : m_path(QDir::cleanPath(mountPoint))
{
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        m_failure = QStringLiteral("FUSE cannot be mounted here: there is no /dev/fuse");
        return;
    }
    if (!QDir().mkpath(m_path)) {
        m_failure = QStringLiteral("%1 cannot be made").arg(m_path);
        return;
    }
    const QString parent = QFileInfo(m_path).path();
    platform::ChildProcess::Options options;
    options.stdio = platform::ChildProcess::Stdio::DevNull;
    QString why;
    if (!m_server.start(program, arguments + QStringList{m_path}, options, &why)) {
        m_failure = QStringLiteral("%1 cannot be started: %2").arg(program, why);
        return;
    }
    const bool mounted =
        waitUntil([&] { return deviceOf(m_path) != deviceOf(parent) || m_server.hasExited(); }) &&
        !m_server.hasExited();
    if (!mounted)
        m_failure = m_server.hasExited() ? QStringLiteral("%1 did not mount %2 (it ended with status %3)")
                                               .arg(program, m_path)
                                               .arg(m_server.waitForExit())
                                         : QStringLiteral("%1 did not mount %2 in time").arg(program, m_path);
}

FuseMount::~FuseMount()
{
    // Detached: a file a test still holds open cannot keep the mount, nor the test, waiting.
    ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    m_server.kill();
}

} // namespace zuno::testing
