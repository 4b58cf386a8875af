#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "platform/UrlOpener.h"
#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>

namespace zuno::platform {

namespace DesktopEntry {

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

} // namespace DesktopEntry

namespace {

const QString kDefaultsGroup = QStringLiteral("[Default Applications]");

QString schemeType(const SchemeHandler &handler)
{
    return QStringLiteral("x-scheme-handler/") + handler.scheme;
}

bool writeWhole(const QString &path, const QByteArray &content, QString *errorMessage)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    OutputFile file;
    ZUNOError failure;
    if (file.open(path, OutputFile::Creation::Rewrite, 0644, &failure) && file.write(content, &failure) &&
        file.close(&failure))
        return true;
    if (errorMessage)
        *errorMessage = QStringLiteral("Unable to write %1: %2")
                            .arg(path, posixError(int(failure.code())).localizedDescription());
    return false;
}

QByteArray handlerEntry(const SchemeHandler &handler)
{
    QString name =
        handler.name.trimmed().isEmpty() ? QFileInfo(handler.entryName).completeBaseName() : handler.name;
    const QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + DesktopEntry::escapedValue(name),
        QStringLiteral("Exec=") + DesktopEntry::escapedValue(DesktopEntry::execLine(handler.program)),
        QStringLiteral("Icon=") + DesktopEntry::escapedValue(handler.iconName),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=") + DesktopEntry::escapedValue(handler.category) + QLatin1Char(';'),
        QStringLiteral("MimeType=") + schemeType(handler) + QLatin1Char(';'),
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

// Whether the file at path is an entry this registration wrote (for any copy of the program),
// not one that someone made by hand.
bool isRegisteredEntry(const QString &path, const SchemeHandler &handler)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && fixedLines(file.readAll()) == fixedLines(handlerEntry(handler));
}

// The desktop's cache of which entry takes which type, where the desktop keeps one.
void updateDesktopDatabase(const QString &applications)
{
    const QString updater = toolPath(QStringLiteral("/usr/bin/update-desktop-database"));
    if (QFileInfo(updater).isExecutable())
        runToCompletion(updater, {applications});
}

// The mimeapps.list lines with our default set: the key's line in the defaults group replaced
// (later copies of it dropped), else added at the group's start, else the group added at the end.
QStringList withOurDefault(QStringList lines, const SchemeHandler &handler)
{
    const QString type = schemeType(handler);
    const QString ours = type + QLatin1Char('=') + handler.entryName;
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
        if (!inGroup || line.section(QLatin1Char('='), 0, 0).trimmed() != type)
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

bool setDefault(const QString &listPath, const SchemeHandler &handler, QString *errorMessage)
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
    return writeWhole(listPath,
                      (withOurDefault(lines, handler).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                      errorMessage);
}

} // namespace

bool SystemUrlOpener::registerHandler(const SchemeHandler &handler, QString *errorMessage)
{
    const QString applications = userBaseFolder(UserBaseFolder::Data) + QStringLiteral("/applications");
    const QString entry = applications + QLatin1Char('/') + handler.entryName;
    if (!installedApplicationForScheme(handler.scheme).isNull()) {
        // The installed entry takes the addresses: an entry of the user's own of the same name
        // would shadow it (an earlier copy wrote one at every start), so that neither a fix of
        // the package's entry nor its removal would ever reach this user.
        if (isRegisteredEntry(entry, handler) && QFile::remove(entry))
            updateDesktopDatabase(applications);
        return true;
    }
    if (!writeWhole(entry, handlerEntry(handler), errorMessage) ||
        !setDefault(userBaseFolder(UserBaseFolder::Config) + QStringLiteral("/mimeapps.list"), handler,
                    errorMessage))
        return false;
    updateDesktopDatabase(applications);
    return true;
}

} // namespace zuno::platform
