#pragma once
// Fixture trees and helpers shared by the package format tests: a small tree with every
// kind of item, fixed times so that what is stored does not depend on the run, tree
// comparison and runs of tools as children.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>

namespace zuno::packaging {
class XarWriter;
}

namespace zuno::packaging::testing {

// The modification time of every fixture item.
inline constexpr time_t kFixtureTime = 1500000000;

// Three files (one in a folder), a folder, an empty folder, a symbolic link and a hard
// link, with blanks and non-ASCII letters in names, fixed modes and times:
//   empty/ (0700), f1 (0644, "alpha\n"), folder/ (0755), folder/inner text.txt (0600),
//   hard (a second name of f1), link -> f1, Über File (0640)
void makeFixtureTree(const QString &folder);
// The fixture's items in the payload's walk order, "." first.
QStringList fixtureWalkOrder();

// Sets the access and modification times of an item (a link's own) to seconds.
void setTimes(const QString &path, time_t seconds);

QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content, int mode = 0644);

// Expects two trees to hold the same items: kinds, permission bits, modification times,
// contents and link targets; with sameInode, "hard" and "f1" as one file under two names.
void expectSameTree(const QString &expected, const QString &actual, bool sameInode = true);

quint64 inodeOf(const QString &path);
// What a symbolic link holds, as it holds it.
QByteArray linkTarget(const QString &path);

// The items below folder, recursively (relative paths).
QStringList itemsBelow(const QString &folder);

// Adds the items at relativePaths below folder to an open writer, as flat packages are
// written: "Payload" and "Scripts" stored, all else compressed, each folder's entry the
// parent of the items in it. Fails the test on the first item that cannot be added.
void addFromFolder(XarWriter &writer, const QString &folder, const QStringList &relativePaths);
// The same into a new archive at archivePath.
void writeXar(const QString &archivePath, const QString &folder, const QStringList &relativePaths);

// A xar file with its table of contents changed by edit (XML in, XML out), recompressed,
// with the header and the TOC checksum made to match again.
QByteArray rewriteToc(const QByteArray &xarFile, const std::function<QByteArray(const QByteArray &)> &edit);

struct CpioItem {
    QByteArray name;
    unsigned type;      // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO, AE_IFCHR or AE_IFBLK of libarchive
                        // (a device is /dev/null's numbers)
    QByteArray content; // a link's target for a symbolic link
    unsigned mode = 0;  // the permission bits; 0 for 0755 (folders) or 0644
};

// A cpio (odc) payload as another tool could write it, with the names given as they are;
// gzip-compressed unless plain.
QByteArray cpioWith(const QList<CpioItem> &items, bool plain = false);
// The same as a plain pax archive (the form of a folder image).
QByteArray paxWith(const QList<CpioItem> &items);

struct ToolRun {
    QString output; // standard output and error, trimmed
    qint64 status = -1;
};

// Runs program (a macOS tool path goes through the tool map) with args in workingDirectory.
ToolRun runTool(const QString &program, const QStringList &args, const QString &workingDirectory = {});
// The same with the program's memory bounded (512 MiB of resident memory under
// AddressSanitizer, else 1 GiB of address space): an input that the program does not refuse
// ends it for want of memory, never the machine.
ToolRun runToolWithMemoryCap(const QString &program, const QStringList &args,
                             const QString &workingDirectory = {});
// Runs a shell script with "$1"... set to args.
ToolRun runShell(const QString &script, const QStringList &args = {});

} // namespace zuno::packaging::testing
