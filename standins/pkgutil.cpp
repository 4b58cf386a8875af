// Stand-in for the system's pkgutil: "--flatten <folder> <package>" writes an expanded
// package folder as a flat package. Every item of the folder becomes an entry, in the
// order of a recursive listing (names in byte order, a folder before its contents); a
// component's "Payload" or "Scripts" that is a folder is packed as a gzip cpio payload
// first, and a component with a "Payload" folder but no "Bom" gets one made from it.
// "Payload" and "Scripts" are stored as they are, every other entry gzip-compressed. The
// package is written atomically and may not lie inside the folder.

#include "packaging/format/BomWriter.h"
#include "packaging/format/CpioPayload.h"
#include "packaging/format/FolderWalk.h"
#include "packaging/format/XarWriter.h"
#include "platform/LowLevelIO.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

namespace {

const char *const kTool = "pkgutil";

QString parentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash);
}

QString nameOf(const QString &relative)
{
    return relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinedRelative(const QString &parent, const QString &name)
{
    return parent.isEmpty() ? name : parent + QLatin1Char('/') + name;
}

// A component's items that are packed when they are folders.
bool isPacked(const QString &name)
{
    return name == QLatin1String("Payload") || name == QLatin1String("Scripts");
}

// A component is the folder itself or a "*.pkg" folder at its top.
bool isComponent(const QString &relative)
{
    return relative.isEmpty() ||
           (!relative.contains(QLatin1Char('/')) && relative.endsWith(QLatin1String(".pkg")));
}

class Flattener {
public:
    Flattener(const QString &folder, const QString &staging) : m_folder(folder), m_staging(staging) {}

    bool run(const QString &package, QString *reason)
    {
        ZUNOError error;
        if (!m_writer.open(package, &error))
            return failed(error, reason);
        const bool walked = walkFolder(
            m_folder, [&](const FolderItem &item) { return item.relativePath == "." || add(item, reason); },
            &error);
        if (!walked && reason->isEmpty())
            return failed(error, reason);
        return walked && (m_writer.close(&error) || failed(error, reason));
    }

private:
    bool add(const FolderItem &item, QString *reason)
    {
        const QString relative = QString::fromUtf8(item.relativePath.mid(2));
        const QString parent = parentOf(relative);
        // What lies below a packed folder is inside its payload already.
        if (!parent.isEmpty() && !m_folders.contains(parent))
            return true;
        const QString source = QString::fromUtf8(item.path);
        const bool isFolder = item.status.isDirectory();
        if (isFolder && isComponent(parent) && isPacked(nameOf(relative)))
            return addPacked(parent, relative, source, reason);
        const XarHandle entry = addEntry(relative, source, reason);
        if (entry && isFolder)
            m_folders.insert(relative, entry);
        return bool(entry);
    }

    // A component's "Payload" or "Scripts" folder as a payload file, with a "Bom" made from a
    // "Payload" folder when the component has none.
    bool addPacked(const QString &component, const QString &relative, const QString &source, QString *reason)
    {
        const bool needsBom = nameOf(relative) == QLatin1String("Payload") &&
                              !QFileInfo::exists(QFileInfo(source).path() + QStringLiteral("/Bom"));
        if (needsBom &&
            !addMade(joinedRelative(component, QStringLiteral("Bom")), source, BomWriter::write, reason))
            return false;
        return addMade(
            relative, source,
            [](const QString &from, const QString &to, ZUNOError *error) {
                return CpioPayload::write(from, to, true, error);
            },
            reason);
    }

    bool addMade(const QString &relative, const QString &source,
                 const std::function<bool(const QString &, const QString &, ZUNOError *)> &make,
                 QString *reason)
    {
        const QString made = m_staging + QStringLiteral("/item%1").arg(++m_made);
        ZUNOError error;
        if (!make(source, made, &error))
            return failed(error, reason);
        return bool(addEntry(relative, made, reason));
    }

    XarHandle addEntry(const QString &relative, const QString &path, QString *reason)
    {
        const QString name = nameOf(relative);
        const bool stored =
            relative.endsWith(QLatin1String("Payload")) || relative.endsWith(QLatin1String("Scripts"));
        m_writer.setOption(QStringLiteral("compression"),
                           stored ? QStringLiteral("none") : QStringLiteral("gzip"));
        ZUNOError error;
        const XarHandle entry = m_writer.addFromPath(m_folders.value(parentOf(relative)), name, path, &error);
        if (!entry)
            failed(error, reason);
        return entry;
    }

    static bool failed(const ZUNOError &error, QString *reason)
    {
        *reason = error.localizedDescription();
        return false;
    }

    QString m_folder;
    QString m_staging;
    XarWriter m_writer;
    QHash<QString, XarHandle> m_folders;
    int m_made = 0;
};

int flatten(const QString &folder, const QString &package)
{
    const QFileInfo source(folder);
    if (!source.isDir())
        return fail(kTool, QStringLiteral("%1 is not a folder").arg(folder));
    const QString target = QFileInfo(package).absoluteFilePath();
    const QString targetFolder = QFileInfo(QFileInfo(target).path()).canonicalFilePath();
    if (targetFolder.isEmpty() || isWithinFolder(targetFolder, folder))
        return fail(kTool, QStringLiteral("cannot write %1 inside %2").arg(package, folder));
    const QString staging = platform::makePrivateFolder(QDir::tempPath(), QStringLiteral("pkgutil."));
    if (staging.isNull())
        return fail(kTool, QStringLiteral("cannot make a work folder in %1").arg(QDir::tempPath()));
    QString reason;
    const bool written = Flattener(source.canonicalFilePath(), staging).run(target, &reason);
    QDir(staging).removeRecursively();
    return written ? 0 : fail(kTool, reason);
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = arguments(argc, argv);
    if (args.size() != 3 || args[0] != QLatin1String("--flatten"))
        return usage("pkgutil --flatten <folder> <package>");
    return flatten(args[1], args[2]);
}
