#include "catalog/app/OvaneSchemeRegistration.h"

#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "platform/UrlOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace ovane::OvaneSchemeRegistration {

namespace {

const QString kSchemeType = QStringLiteral("x-scheme-handler/") + QLatin1String(Scheme);
const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

// A value as a desktop entry's string: backslashes doubled, line breaks and tabs escaped, and a
// leading space kept.
QString escapedValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

bool writeWhole(const QString &path, const QByteArray &content, QString *errorMessage)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    if (errorMessage)
        *errorMessage = QStringLiteral("Unable to write %1: %2").arg(path, file.errorString());
    return false;
}

QByteArray desktopEntry(const QString &executable, const QString &appTitle)
{
    const QString name = appTitle.trimmed().isEmpty() ? QStringLiteral("Ovane") : appTitle;
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + escapedValue(name),
        QStringLiteral("Exec=") + escapedValue(execLine(executable)),
        QStringLiteral("Icon=ovane"),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=System;"),
        QStringLiteral("MimeType=") + kSchemeType + QLatin1Char(';'),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The lines of an entry without its name and program, which differ from copy to copy.
QByteArrayList fixedLines(const QByteArray &entry)
{
    QByteArrayList lines = entry.split('\n');
    lines.removeIf(
        [](const QByteArray &line) { return line.startsWith("Name=") || line.startsWith("Exec="); });
    return lines;
}

// Whether the file at path is an entry this registration wrote (for any copy of Ovane), not
// one that someone made by hand.
bool isOurEntry(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && fixedLines(file.readAll()) == fixedLines(desktopEntry({}, {}));
}

// The desktop's cache of which entry takes which type, where the desktop keeps one.
void updateDesktopDatabase(const QString &applications)
{
    const QString updater = zuno::platform::toolPath(QStringLiteral("/usr/bin/update-desktop-database"));
    if (QFileInfo(updater).isExecutable())
        zuno::platform::runToCompletion(updater, {applications});
}

// The mimeapps.list lines with our default set: the key's line in the defaults group replaced
// (later copies of it dropped), else added at the group's start, else the group added at the end.
QStringList withOurDefault(QStringList lines)
{
    const QString ours = kSchemeType + QLatin1Char('=') + QLatin1String(DesktopEntryName);
    qsizetype group = -1;
    bool inGroup = false;
    bool set = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == kDefaultsGroup;
            if (inGroup && group < 0)
                group = i;
            continue;
        }
        if (!inGroup || line.section(QLatin1Char('='), 0, 0).trimmed() != kSchemeType)
            continue;
        if (set) {
            lines.removeAt(i--);
            continue;
        }
        lines[i] = ours;
        set = true;
    }
    if (set)
        return lines;
    if (group >= 0) {
        lines.insert(group + 1, ours);
        return lines;
    }
    if (!lines.isEmpty() && !lines.constLast().trimmed().isEmpty())
        lines << QString();
    return lines << kDefaultsGroup << ours;
}

bool setDefault(const QString &listPath, QString *errorMessage)
{
    QStringList lines;
    QFile list(listPath);
    if (list.exists()) {
        if (!list.open(QIODevice::ReadOnly)) {
            if (errorMessage)
                *errorMessage = QStringLiteral("Unable to read %1: %2").arg(listPath, list.errorString());
            return false;
        }
        lines = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'));
        // The final line break leaves an empty last piece.
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
    }
    return writeWhole(listPath, (withOurDefault(lines).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                      errorMessage);
}

} // namespace

QString execLine(const QString &program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = program;
    if (std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); })) {
        quoted.clear();
        for (const QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // A percent sign of the path is no field code.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted + QStringLiteral(" %u");
}

bool registerHandler(const QString &executable, const QString &appTitle, QString *errorMessage)
{
    using zuno::platform::UserBaseFolder;
    const QString applications =
        zuno::platform::userBaseFolder(UserBaseFolder::Data) + QStringLiteral("/applications");
    const QString entry = applications + QLatin1Char('/') + QLatin1String(DesktopEntryName);
    if (!zuno::platform::UrlOpener::instance()
             .installedApplicationForScheme(QLatin1String(Scheme))
             .isNull()) {
        // The installed entry takes the links: an entry of the user's own of the same name would
        // shadow it (an earlier Ovane wrote one at every start), so that neither a fix of the
        // package's entry nor its removal would ever reach this user.
        if (isOurEntry(entry) && QFile::remove(entry))
            updateDesktopDatabase(applications);
        return true;
    }
    if (!writeWhole(entry, desktopEntry(executable, appTitle), errorMessage) ||
        !setDefault(zuno::platform::userBaseFolder(UserBaseFolder::Config) + QStringLiteral("/mimeapps.list"),
                    errorMessage))
        return false;
    updateDesktopDatabase(applications);
    return true;
}

} // namespace ovane::OvaneSchemeRegistration
