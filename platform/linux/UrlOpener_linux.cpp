// The desktop's default handlers, read as the freedesktop.org MIME-applications rules say:
// the "[Default Applications]" lists of the mimeapps.list files, most personal first, and
// the desktop entry of the first listed application that is installed. A file's content type
// is the shared MIME database's answer for its name and data. The installed handlers of a
// scheme are the entries of the system's application folders whose MimeType names it.
#include "platform/UrlOpener.h"

#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStringList>
#include <QTextStream>

namespace zuno::platform {

namespace {

// The value of key in group of a desktop-entry style file; null when absent.
QString entryValue(const QString &path, const QString &group, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&file);
    bool inGroup = false;
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == header;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

// Every mimeapps.list in the order of precedence: the configuration folders, then the
// application folders, each with the current desktops' own lists first.
QStringList mimeappsLists()
{
    QStringList names;
    const QString desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
    for (const QString &desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        names << desktop + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");

    QStringList lists;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString &name : names)
            lists << folder + QLatin1Char('/') + name;
    }
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString &name : names)
            lists << folder + QLatin1Char('/') + name;
        // The older name of the system-wide defaults, still shipped by distributions.
        lists << folder + QStringLiteral("/defaults.list");
    }
    return lists;
}

// The desktop entry of the default application for mimeType; null when none is installed.
QString defaultDesktopEntry(const QString &mimeType)
{
    for (const QString &list : mimeappsLists()) {
        const QString ids = entryValue(list, QStringLiteral("Default Applications"), mimeType);
        for (const QString &id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id.trimmed());
            if (!entry.isEmpty())
                return entry;
        }
    }
    return {};
}

// Whether the desktop entry at path offers mimeType and is not marked as removed.
bool entryHandles(const QString &path, const QString &mimeType)
{
    const QString group = QStringLiteral("Desktop Entry");
    return entryValue(path, group, QStringLiteral("MimeType")).split(QLatin1Char(';')).contains(mimeType) &&
           entryValue(path, group, QStringLiteral("Hidden")) != QLatin1String("true");
}

} // namespace

QString SystemUrlOpener::installedApplicationForScheme(const QString &scheme)
{
    const QString mimeType = QStringLiteral("x-scheme-handler/") + scheme;
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        if (folder == own)
            continue;
        // Entries may lie in sub-folders (their identifiers then join the folder names by "-").
        QDirIterator entries(folder, {QStringLiteral("*.desktop")}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString entry = entries.next();
            if (entryHandles(entry, mimeType))
                return entry;
        }
    }
    return {};
}

QString SystemUrlOpener::applicationForBundleIdentifier(const QString &identifier)
{
    const QString contentType = bundleIdentifierContentType(identifier);
    return contentType.isNull() ? QString() : defaultDesktopEntry(contentType);
}

QString SystemUrlOpener::defaultApplicationForFile(const QString &path)
{
    const QString contentType = QMimeDatabase().mimeTypeForFile(path).name();
    const QString entry = defaultDesktopEntry(contentType);
    return entry.isNull() ? QStringLiteral("") : entry;
}

DefaultApplication SystemUrlOpener::defaultApplicationForScheme(const QString &scheme)
{
    const QString entry = defaultDesktopEntry(QStringLiteral("x-scheme-handler/") + scheme);
    if (entry.isEmpty())
        return {};
    const QString group = QStringLiteral("Desktop Entry");
    return {entryValue(entry, group, QStringLiteral("Name")),
            entryValue(entry, group, QStringLiteral("Icon"))};
}

} // namespace zuno::platform
