#include "support/RootsAlone.h"

#include "platform/FileSystem.h"

#include <QFileInfo>

namespace zuno::support::RootsAlone {

namespace {

constexpr int writableByOthers = 022;
constexpr int sticky = 01000;

bool isAtOrBelow(const QString &path, const QString &folder)
{
    return !folder.isEmpty() &&
           (path == folder ||
            path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')));
}

} // namespace

QString whyNotRootsAlone(const QString &path, const QString &type, const std::optional<UserFolder> &user)
{
    const QVariantMap attributes = platform::attributesOfItem(path);
    if (attributes.isEmpty())
        return QStringLiteral("%1 cannot be read").arg(path);
    const QString itemType = attributes.value(platform::NSFileType).toString();
    if (itemType != type) {
        if (itemType == platform::NSFileTypeSymbolicLink)
            return QStringLiteral("%1 is a symbolic link").arg(path);
        return type == platform::NSFileTypeDirectory ? QStringLiteral("%1 is not a folder").arg(path)
                                                     : QStringLiteral("%1 is not a regular file").arg(path);
    }
    const qint64 owner = attributes.value(platform::NSFileOwnerAccountID).toLongLong();
    const bool userMayOwn = user && isAtOrBelow(path, user->folder);
    if (owner != 0 && !(userMayOwn && owner == qint64(user->uid)))
        return QStringLiteral("%1 belongs to the user with id %2").arg(path).arg(owner);
    const int mode = attributes.value(platform::NSFilePosixPermissions).toInt();
    if ((mode & writableByOthers) && !(type == platform::NSFileTypeDirectory && (mode & sticky)))
        return QStringLiteral("%1 can be written by others than its owner (mode %2)")
            .arg(path, QString::number(mode, 8).rightJustified(4, QLatin1Char('0')));
    return QString();
}

QString whyNotRootsAloneUpToTheTop(const QString &path, const QString &type,
                                   const std::optional<UserFolder> &user)
{
    QString why = whyNotRootsAlone(path, type, user);
    for (QString item = path; why.isNull();) {
        const QString folder = QFileInfo(item).path();
        if (folder == item)
            break;
        why = whyNotRootsAlone(folder, platform::NSFileTypeDirectory, user);
        item = folder;
    }
    return why;
}

bool isRootsAlone(const QString &path, const QString &type)
{
    return whyNotRootsAlone(path, type).isNull();
}

bool isRootsAloneUpToTheTop(const QString &folder)
{
    return whyNotRootsAloneUpToTheTop(folder, platform::NSFileTypeDirectory).isNull();
}

} // namespace zuno::support::RootsAlone
