#include "packaging/ZUNOArchive.h"

#include "core/ZUNOAdminFileManager.h"
#include "core/ZUNOLocalAdminTask.h"
#include "core/ZUNOLocalTask.h"
#include "platform/FileSystem.h"
#include "platform/Trace.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace zuno::packaging {

namespace {

// Removes the item at path through mgr when there is one; true when nothing is left.
bool removeIfPresent(core::ZUNOFileManager &mgr, const QString &path)
{
    return !ZUNOArchive::itemExists(path) || mgr.removeItemAtPath(path);
}

// Whether the folder holds an item that a "*" pattern matches: one not starting with ".".
bool hasVisibleItems(const QString &folder)
{
    const auto names = platform::contentsOfDirectory(folder);
    return !names || std::any_of(names->cbegin(), names->cend(),
                                 [](const QString &name) { return !name.startsWith(QLatin1Char('.')); });
}

} // namespace

ZUNOArchive::ZUNOArchive(const QString &archiveFile) : m_archiveFile(archiveFile) {}

ZUNOArchive::~ZUNOArchive() = default;

bool ZUNOArchive::build()
{
    ZUNO_TRACE_ERROR(QStringLiteral("%1 build method not yet implemented!").arg(className()));
    return false;
}

bool ZUNOArchive::extract()
{
    ZUNO_TRACE_ERROR(QStringLiteral("%1 extract method not yet implemented!").arg(className()));
    return false;
}

void ZUNOArchive::clearError()
{
    m_lastErrorDescription = QString();
    m_lastError = ZUNOError();
}

void ZUNOArchive::delegateStarted()
{
    if (m_delegate)
        m_delegate->archiveStarted(*this);
}

void ZUNOArchive::delegateUpdate(float percent, const QString &activity)
{
    if (m_delegate)
        m_delegate->archiveUpdatedProgress(*this, percent, activity.isNull() ? m_defaultActivity : activity);
}

void ZUNOArchive::delegateFinished(bool success)
{
    if (!m_delegate)
        return;
    if (success)
        m_delegate->archiveCompleted(*this);
    else
        m_delegate->archiveFailed(*this, m_lastError);
}

void ZUNOArchive::cleanTempExtractFiles(core::ZUNOFileManager &mgr)
{
    delegateUpdate(85, QStringLiteral("Cleaning up source..."));
    const QString root = m_contentRootPath + QLatin1Char('/');
    removeIfPresent(mgr, root + QStringLiteral(".fseventsd"));
    removeIfPresent(mgr, root + QStringLiteral(".Trashes"));
    const QString library = root + QStringLiteral("Library");
    if (!core::ZUNOFileManager::isNonSymbolicDirectory(library))
        return;
    if (!removeIfPresent(mgr, library + QStringLiteral("/Receipts")))
        ZUNO_TRACE_ERROR(QStringLiteral("Failed to remove artifact Library/Receipts directory"));
    if (!hasVisibleItems(library))
        mgr.removeItemAtPath(library);
}

void ZUNOArchive::beginRange(float start, float end, const QString &text)
{
    m_currentProgress = start;
    m_destinationProgress = end;
    delegateUpdate(start, text);
}

void ZUNOArchive::beginStep(float end, const QString &text)
{
    beginRange(m_destinationProgress, end, text);
}

QString ZUNOArchive::runTool(const QString &tool, const QStringList &args, core::ZUNOTaskDelegate *delegate,
                             ZUNOError *error)
{
    core::ZUNOLocalTask task(tool, args);
    task.setDelegate(delegate);
    // No input: a tool that asks for some ends instead of waiting.
    return task.runWithInputData(QByteArray(), error);
}

QString ZUNOArchive::runAdminTool(const QString &tool, const QStringList &args,
                                  const core::ZUNOAdminFileManager *credentials, ZUNOError *error,
                                  qint64 *returnCode)
{
    core::ZUNOLocalAdminTask task(tool, args);
    if (credentials && !task.authenticateUsername(credentials->username(), credentials->password(), error))
        return QString();
    const QString output = task.runWithInputData(QByteArray(), error);
    if (returnCode)
        *returnCode = task.lastReturnCode();
    return output;
}

bool ZUNOArchive::itemExists(const QString &path)
{
    return !path.isEmpty() && !platform::attributesOfItem(path).isEmpty();
}

QString ZUNOArchive::className() const
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    const QString qualified = QString::fromLatin1(status == 0 ? name.get() : typeid(*this).name());
    return qualified.mid(qualified.lastIndexOf(QLatin1Char(':')) + 1);
}

} // namespace zuno::packaging
