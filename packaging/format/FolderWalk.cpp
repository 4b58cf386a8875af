/*
 * Walks a folder tree by recursion: walkFolder resolves the starting path, then visitItem reads an
 * item's status, hands the item to the visitor and, for a folder, lists its names and descends
 * into each. The first failure or false from the visitor unwinds the whole walk. The containment
 * check and the link reader stand apart from the walk.
 */
#include "packaging/format/FolderWalk.h"
#include "packaging/format/PackageFormatError.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>

namespace zuno::packaging {

namespace {

bool listFolder(const QByteArray &path, QList<QByteArray> *names, ZUNOError *error)
{
    const auto found = platform::folderEntryNames(path);
    if (!found)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(path)));
    *names = *found;
    // QByteArray compares bytes as unsigned values: the byte order the walk promises.
    std::sort(names->begin(), names->end());
    return true;
}

bool visitItem(FolderItem &item, const std::function<bool(const FolderItem &)> &visit, ZUNOError *error)
{
    const auto status = platform::itemStatus(item.path);
    if (!status)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(item.path)));
    item.status = *status;
    if (!visit(item))
        return false;
    if (!item.status.isDirectory())
        return true;
    QList<QByteArray> names;
    // Listed only after the visit, so names that the visitor adds or removes here count.
    if (!listFolder(item.path, &names, error))
        return false;
    for (const QByteArray &name : names) {
        // Below the root "." the name "a" becomes "./a", and "b" in it "./a/b".
        FolderItem child{item.relativePath + '/' + name, item.path + '/' + name, name, {}};
        if (!visitItem(child, visit, error))
            return false;
    }
    return true;
}

} // namespace

bool walkFolder(const QString &folder, const std::function<bool(const FolderItem &)> &visit, ZUNOError *error)
{
    // A link given as the folder stands for the folder it points to; links below it do not.
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    // A folder that cannot be resolved keeps its given name, so the error can show it.
    FolderItem root{QByteArrayLiteral("."),
                    QFile::encodeName(resolved.isEmpty() ? folder : resolved),
                    QByteArrayLiteral("."),
                    {}};
    return visitItem(root, visit, error);
}

bool isWithinFolder(const QString &resolvedPath, const QString &folder)
{
    const QString outer = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps siblings out: for "/a/b", "/a/b/c" passes and "/a/bc" does not. An
    // empty outer would otherwise match every absolute path.
    return !resolvedPath.isEmpty() && !outer.isEmpty() &&
           (resolvedPath == outer || resolvedPath.startsWith(outer + QLatin1Char('/')));
}

bool readLinkTarget(const QByteArray &path, QByteArray *target, ZUNOError *error)
{
    const auto found = platform::linkTarget(path);
    if (!found)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(path)));
    *target = *found;
    return true;
}

} // namespace zuno::packaging
