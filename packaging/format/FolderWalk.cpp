#include "packaging/format/FolderWalk.h"
#include "packaging/format/PackageFormatError.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <dirent.h>
#include <unistd.h>

namespace zuno::packaging {

namespace {

bool listFolder(const QByteArray &path, QList<QByteArray> *names, ZUNOError *error)
{
    DIR *dir = opendir(path.constData());
    if (!dir)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(path)));
    while (const dirent *entry = readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    closedir(dir);
    // QByteArray compares bytes as unsigned values: the byte order the walk promises.
    std::sort(names->begin(), names->end());
    return true;
}

bool visitItem(FolderItem &item, const std::function<bool(const FolderItem &)> &visit, ZUNOError *error)
{
    if (lstat(item.path.constData(), &item.status) != 0)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(item.path)));
    if (!visit(item))
        return false;
    if (!S_ISDIR(item.status.st_mode))
        return true;
    QList<QByteArray> names;
    if (!listFolder(item.path, &names, error))
        return false;
    for (const QByteArray &name : names) {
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
    FolderItem root{QByteArrayLiteral("."),
                    QFile::encodeName(resolved.isEmpty() ? folder : resolved),
                    QByteArrayLiteral("."),
                    {}};
    return visitItem(root, visit, error);
}

bool isWithinFolder(const QString &resolvedPath, const QString &folder)
{
    const QString outer = QFileInfo(folder).canonicalFilePath();
    return !resolvedPath.isEmpty() && !outer.isEmpty() &&
           (resolvedPath == outer || resolvedPath.startsWith(outer + QLatin1Char('/')));
}

bool readLinkTarget(const QByteArray &path, QByteArray *target, ZUNOError *error)
{
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = readlink(path.constData(), buffer.data(), buffer.size());
    if (length < 0)
        return formatError(error, PackageFormatFileError, systemErrorText(QFile::decodeName(path)));
    *target = buffer.left(length);
    return true;
}

} // namespace zuno::packaging
