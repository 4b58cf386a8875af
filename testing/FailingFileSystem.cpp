/*
 * Turns the options into the command line of the program that serves the mount, and sets up two
 * disks that fail in different ways for tests to run through in one loop.
 */
#include "testing/FailingFileSystem.h"

#include <cerrno>
#include <cstring>

namespace zuno::testing {

// m_files is declared before m_mount: its path exists when the arguments are built, and the folder
// is removed only after the mount has gone.
FailingFileSystem::FailingFileSystem(const QString &mountPoint, Options options)
    : m_mount(QStringLiteral(ZUNO_FAILING_FS), argumentsFor(m_files.path(), options), mountPoint)
{
}

QStringList FailingFileSystem::argumentsFor(const QString &files, Options options)
{
    QStringList arguments;
    // The error travels by its symbolic name, so ENOSPC is passed as "ENOSPC"; 0 leaves the option
    // out.
    if (options.closeError != 0)
        arguments << QStringLiteral("--close-error")
                  << QString::fromLatin1(::strerrorname_np(options.closeError));
    if (options.syncError != 0)
        arguments << QStringLiteral("--sync-error")
                  << QString::fromLatin1(::strerrorname_np(options.syncError));
    if (options.swapOnFailure)
        arguments << QStringLiteral("--swap-on-failure");
    if (options.writeNothing)
        arguments << QStringLiteral("--write-nothing");
    if (options.openToEveryone)
        arguments << QStringLiteral("--everyone");
    return arguments << files;
}

DisksThatKeepNothing::DisksThatKeepNothing(const QString &folder)
    : m_full(folder + QStringLiteral("/full"), 256 * 1024),
      m_failing(folder + QStringLiteral("/failing"), {.closeError = ENOSPC, .syncError = ENOSPC})
{
}

QList<DisksThatKeepNothing::Disk> DisksThatKeepNothing::disks() const
{
    // The full disk has no folder behind it, so its files are looked at where they are written.
    return {{"a write refused", m_full.path(), m_full.path(), m_full.failure()},
            {"a sync or close that fails", m_failing.path(), m_failing.files(), m_failing.failure()}};
}

} // namespace zuno::testing
