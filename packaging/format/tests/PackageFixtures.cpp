/*
 * Builds small folder trees and archives for the packaging tests, compares trees item by item, and
 * runs outside programs with their output captured. A tree gets its items first and its times
 * last, and itemsBelow() supplies the sorted relative paths that both the time setting and the
 * comparison walk. The xar helpers add folders from disk to an open XarWriter, while rewriteToc()
 * patches a finished file as bytes in memory. A failed assertion in a void helper ends that helper
 * alone; the test that called it goes on with the failure recorded.
 */
#include "packaging/format/tests/PackageFixtures.h"
#include "core/ZUNOLocalTask.h"
#include "packaging/format/XarWriter.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zuno::packaging::testing {

void setTimes(const QString &path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // Without AT_SYMLINK_NOFOLLOW, setting the time of "link" would change f1 and leave the link
    // with the time it was made.
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, the same answer as for a file without content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content, int mode)
{
    // Missing parent folders are made here, so a nested path can be written without a mkpath()
    // first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    file.close();
    // Set after creation, because the mode of a new file is cut by the umask and an existing file
    // would keep its old one.
    chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

void makeFixtureTree(const QString &folder)
{
    const QDir root(folder);
    root.mkpath(QStringLiteral("empty"));
    root.mkpath(QStringLiteral("folder"));
    writeFile(root.filePath(QStringLiteral("f1")), "alpha\n", 0644);
    writeFile(root.filePath(QStringLiteral("folder/inner text.txt")), QByteArray(3000, 'i'), 0600);
    writeFile(root.filePath(QStringLiteral("Über File")), "umlaut\n", 0640);
    // A second name for the same inode, which expectSameTree() checks by number. The symbolic link
    // after it holds the bare relative name "f1", so it still resolves if the tree is moved.
    ASSERT_EQ(link(QFile::encodeName(root.filePath(QStringLiteral("f1"))).constData(),
                   QFile::encodeName(root.filePath(QStringLiteral("hard"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("f1"), root.filePath(QStringLiteral("link"))));
    // mkpath() leaves folder modes to the umask, so they are set outright to be the same on each
    // machine.
    chmod(QFile::encodeName(root.filePath(QStringLiteral("empty"))).constData(), 0700);
    chmod(QFile::encodeName(root.filePath(QStringLiteral("folder"))).constData(), 0755);
    chmod(QFile::encodeName(folder).constData(), 0755);
    // Times last, children before their folders: making an item changes its folder's time.
    for (const QString &item : itemsBelow(folder))
        setTimes(root.filePath(item), kFixtureTime);
    // itemsBelow() does not list the folder itself, so it needs its own call.
    setTimes(folder, kFixtureTime);
}

QStringList fixtureWalkOrder()
{
    // Must be kept in step with makeFixtureTree(). A folder stands directly before what it holds,
    // and "Über File" comes last because Ü sorts after the ASCII letters.
    return {".", "./empty", "./f1", "./folder", "./folder/inner text.txt", "./hard", "./link", "./Über File"};
}

QStringList itemsBelow(const QString &folder)
{
    QStringList items;
    const QDir dir(folder);
    // Hidden brings in dot files; System brings in FIFOs, devices and links whose target is
    // missing, which entryList() would otherwise leave out.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        // isDir() follows links, so the second check keeps a link to a folder as one item.
        // Entering it could list items outside the tree or never end.
        if (info.isDir() && !info.isSymLink()) {
            for (const QString &child : itemsBelow(info.filePath()))
                items << name + QLatin1Char('/') + child;
        }
        items << name;
    }
    // Sorting makes the result independent of the directory's own order, so two trees can be
    // compared as lists. A folder precedes its contents: "folder", then "folder/inner text.txt".
    items.sort();
    return items;
}

namespace {

struct stat statusOf(const QString &path)
{
    // If lstat() fails the structure stays zeroed, and mode 0 then differs from that of any real
    // item.
    struct stat st {};
    lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

QByteArray linkTarget(const QString &path)
{
    char target[4096];
    const ssize_t length = readlink(QFile::encodeName(path).constData(), target, sizeof target);
    // readlink() adds no terminating zero, so the returned length bounds the bytes. A failure,
    // such as a path that is not a link, gives an empty array.
    return length < 0 ? QByteArray() : QByteArray(target, length);
}

quint64 inodeOf(const QString &path)
{
    return statusOf(path).st_ino;
}

void expectSameTree(const QString &expected, const QString &actual, bool sameInode)
{
    // Asserted first, because the loop below looks up the expected tree's names in both trees.
    ASSERT_EQ(itemsBelow(actual), itemsBelow(expected));
    QStringList items = itemsBelow(expected);
    items << QString(); // the folder itself
    for (const QString &item : items) {
        const QString from = QDir(expected).filePath(item);
        const QString to = QDir(actual).filePath(item);
        const struct stat a = statusOf(from);
        const struct stat b = statusOf(to);
        const std::string name = item.isEmpty() ? "." : item.toStdString();
        // st_mode holds the kind as well as the permission bits, so a file in place of a folder
        // fails here too.
        EXPECT_EQ(b.st_mode, a.st_mode) << name;
        EXPECT_EQ(b.st_mtime, a.st_mtime) << name;
        if (S_ISREG(a.st_mode)) {
            EXPECT_EQ(readFile(to), readFile(from)) << name;
        }
        if (S_ISLNK(a.st_mode)) {
            EXPECT_EQ(linkTarget(to), linkTarget(from)) << name;
        }
    }
    // Equal contents cannot tell a hard link from a copy, so inode numbers within the actual tree
    // are compared. Pass false where the two names may be separate files.
    if (sameInode) {
        EXPECT_EQ(inodeOf(QDir(actual).filePath(QStringLiteral("hard"))),
                  inodeOf(QDir(actual).filePath(QStringLiteral("f1"))));
    }
}

void addFromFolder(XarWriter &writer, const QString &folder, const QStringList &relativePaths)
{
    // Maps the relative path of each folder added so far to its handle. A folder must therefore
    // come before its contents in relativePaths; one not yet seen yields an empty handle, the same
    // as for a top-level item.
    QHash<QString, XarHandle> folders;
    for (const QString &relative : relativePaths) {
        const bool stored =
            relative.endsWith(QLatin1String("Payload")) || relative.endsWith(QLatin1String("Scripts"));
        // The option stays with the writer, so it is set again for each item and not just when it
        // changes.
        ASSERT_TRUE(writer.setOption(QStringLiteral("compression"),
                                     stored ? QStringLiteral("none") : QStringLiteral("gzip")));
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const XarHandle parent = slash < 0 ? XarHandle() : folders.value(relative.left(slash));
        const QString path = QDir(folder).filePath(relative);
        ZUNOError error;
        // For "payload.pkg/Bom" the slash is at 11, giving parent "payload.pkg" and name "Bom".
        // Without a slash the index is -1, so mid(0) takes the whole path as the name.
        const XarHandle entry = writer.addFromPath(parent, relative.mid(slash + 1), path, &error);
        ASSERT_TRUE(entry) << relative.toStdString() << ": " << error.localizedDescription().toStdString();
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            folders.insert(relative, entry);
    }
}

void writeXar(const QString &archivePath, const QString &folder, const QStringList &relativePaths)
{
    XarWriter writer;
    ASSERT_TRUE(writer.open(archivePath));
    // A failed addition returns from addFromFolder() only, so close() below still runs.
    addFromFolder(writer, folder, relativePaths);
    ZUNOError error;
    ASSERT_TRUE(writer.close(&error)) << error.localizedDescription().toStdString();
}

QByteArray rewriteToc(const QByteArray &xarFile, const std::function<QByteArray(const QByteArray &)> &edit)
{
    // The 28-byte header holds two big-endian lengths: the compressed TOC's at offset 8 and the
    // expanded one's at 16. The compressed TOC follows the header, and the heap follows that.
    const quint64 compressedLength = qFromBigEndian<quint64>(xarFile.constData() + 8);
    uLongf length = uLongf(qFromBigEndian<quint64>(xarFile.constData() + 16));
    QByteArray xml(qsizetype(length), Qt::Uninitialized);
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(xml.data()), &length,
                         reinterpret_cast<const Bytef *>(xarFile.constData() + 28), uLong(compressedLength)),
              Z_OK);
    const QByteArray edited = edit(xml);
    // compressBound() gives the worst case for the buffer; compress() then sets the real size, to
    // which the buffer is cut.
    uLongf compressedSize = compressBound(uLong(edited.size()));
    QByteArray compressed(qsizetype(compressedSize), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(compressed.data()), &compressedSize,
             reinterpret_cast<const Bytef *>(edited.constData()), uLong(edited.size()));
    compressed.resize(qsizetype(compressedSize));
    QByteArray header = xarFile.left(28);
    qToBigEndian<quint64>(quint64(compressed.size()), header.data() + 8);
    qToBigEndian<quint64>(quint64(edited.size()), header.data() + 16);
    const QByteArray heap = xarFile.mid(qsizetype(28 + compressedLength));
    // The new SHA-1 takes the place of the old 20 bytes at the start of the heap. Since entry
    // offsets count from the heap's start, they stay valid even when the TOC changes length.
    return header + compressed + QCryptographicHash::hash(compressed, QCryptographicHash::Sha1) +
           heap.mid(20);
}

namespace {

QByteArray archiveWith(const QList<CpioItem> &items, int (*setFormat)(archive *), bool gzip)
{
    // The archive has to fit into these 4 MiB (4194304 bytes); libarchive writes straight into the
    // buffer and does not grow it.
    QByteArray buffer(4 << 20, '\0');
    size_t used = 0;
    archive *writer = archive_write_new();
    setFormat(writer);
    if (gzip)
        archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, buffer.data(), size_t(buffer.size()), &used);
    for (const CpioItem &item : items) {
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, item.name.constData());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.mode ? item.mode : item.type == AE_IFDIR ? 0755 : 0644);
        // Only a regular file has data after its header. For a link, content is the target and
        // goes into the entry itself, so its length must not be stated as a size.
        archive_entry_set_size(entry, item.type == AE_IFREG ? item.content.size() : 0);
        if (item.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, item.content.constData());
        if (item.type == AE_IFCHR || item.type == AE_IFBLK) {
            // The numbers of /dev/null.
            archive_entry_set_rdevmajor(entry, 1);
            archive_entry_set_rdevminor(entry, 3);
        }
        EXPECT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << archive_error_string(writer);
        if (item.type == AE_IFREG)
            archive_write_data(writer, item.content.constData(), size_t(item.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and what the gzip filter still holds, so used is final
    // only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    return buffer.left(qsizetype(used));
}

} // namespace

QByteArray cpioWith(const QList<CpioItem> &items, bool plain)
{
    return archiveWith(items, archive_write_set_format_cpio_odc, !plain);
}

QByteArray paxWith(const QList<CpioItem> &items)
{
    return archiveWith(items, archive_write_set_format_pax_restricted, false);
}

ToolRun runTool(const QString &program, const QStringList &args, const QString &workingDirectory)
{
    core::ZUNOLocalTask task(platform::toolPath(program), args);
    // An empty path leaves the task's own default folder in place.
    if (!workingDirectory.isEmpty())
        task.setCurrentDirectoryPath(workingDirectory);
    ToolRun run;
    run.output = task.runWithError();
    // Read after the run, since the code belongs to the run that has just ended.
    run.status = task.lastReturnCode();
    return run;
}

ToolRun runToolWithMemoryCap(const QString &program, const QStringList &args, const QString &workingDirectory)
{
    platform::ChildProcess::Options options;
    options.workingDirectory = workingDirectory;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves address space beyond any limit; its own cap on resident
    // memory ends the program instead.
    options.extraEnvironment = {
        QStringLiteral("ASAN_OPTIONS=%1:hard_rss_limit_mb=512").arg(qEnvironmentVariable("ASAN_OPTIONS"))};
    const platform::ToolRun run = platform::runToCompletion(platform::toolPath(program), args, options);
#else
    // prlimit sets the limit and then becomes the program, so the limit holds for it alone and not
    // for the test. "--" ends prlimit's own options, so that arguments starting with a dash reach
    // the program. A program ended by signal 9 is reported as 137.
    const platform::ToolRun run = platform::runToCompletion(
        QStringLiteral("/usr/bin/prlimit"),
        QStringList{QStringLiteral("--as=1073741824"), QStringLiteral("--"), platform::toolPath(program)} +
            args,
        options);
#endif
    // A signal shows as the shell shows it, never as a status the program could have given.
    return ToolRun{QString::fromLocal8Bit(run.standardOutput + run.standardError).trimmed(),
                   run.endedBySignal ? 128 + run.status : run.status};
}

ToolRun runShell(const QString &script, const QStringList &args)
{
    // The "sh" after the script fills $0; without it the first of args would land there and "$1"
    // would be the second.
    return runTool(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + args);
}

} // namespace zuno::packaging::testing
