#include "testing/FailingFileSystem.h"

#include <cstring>

namespace zuno::testing {

FailingFileSystem::FailingFileSystem(const QString &mountPoint, Options options)
    : m_mount(QStringLiteral(ZUNO_FAILING_FS), argumentsFor(m_files.path(), options), mountPoint)
{
}

QStringList FailingFileSystem::argumentsFor(const QString &files, Options options)
{
    QStringList arguments;
    if (options.closeError != 0)
        arguments << QStringLiteral("--close-error")
                  << QString::fromLatin1(::strerrorname_np(options.closeError));
    if (options.syncError != 0)
        arguments << QStringLiteral("--sync-error")
                  << QString::fromLatin1(::strerrorname_np(options.syncError));
    if (options.openToEveryone)
        arguments << QStringLiteral("--everyone");
    return arguments << files;
}

} // namespace zuno::testing
