/*
 * Checks payload archives in both directions: what CpioPayload writes is listed or unpacked by GNU
 * cpio, and what libarchive writes in other formats is unpacked by CpioPayload. The fixture makes
 * a fresh source tree for each test, and the results are compared with that tree or with its known
 * walk order. Further tests cover the refusal of a target inside the source, reading from a
 * callback under a byte limit, and disks that keep nothing. That last one runs the writers of four
 * package formats through one table, since they owe the same behaviour on failure.
 */
#include "packaging/format/BomWriter.h"
#include "packaging/format/CpioPayload.h"
#include "packaging/format/FolderImage.h"
#include "packaging/format/PackageFormatError.h"
#include "packaging/format/XarWriter.h"
#include "packaging/format/tests/PackageFixtures.h"
#include "testing/FailingFileSystem.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <functional>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::testing;

namespace {

class CpioPayloadTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        source = root.makePath(QStringLiteral("source"));
        makeFixtureTree(source);
        payload = root.makePath(QStringLiteral("Payload"));
    }

    QString source;
    QString payload;
};

// Writes the fixture with libarchive in another format and filter, as other tools would.
void writeWithLibarchive(const QString &folder, const QString &path, int format, int filter)
{
    // This helper returns void so that ASSERT can be used in it. A failed ASSERT ends the helper,
    // not the test that called it.
    archive *writer = archive_write_new();
    archive_write_set_format(writer, format);
    archive_write_add_filter(writer, filter);
    ASSERT_EQ(archive_write_open_filename(writer, QFile::encodeName(path).constData()), ARCHIVE_OK);
    archive *disk = archive_read_disk_new();
    archive_read_disk_set_standard_lookup(disk);
    // Links are archived as links; following them would store a copy of the target.
    archive_read_disk_set_symlink_physical(disk);
    ASSERT_EQ(archive_read_disk_open(disk, QFile::encodeName(folder).constData()), ARCHIVE_OK);
    archive_entry *entry = archive_entry_new();
    while (archive_read_next_header2(disk, entry) == ARCHIVE_OK) {
        // Without this call the disk reader does not enter the folder it has just reported, and
        // the archive would hold the top folder alone.
        archive_read_disk_descend(disk);
        // Names relative to the folder, as payloads hold them.
        const QByteArray name =
            "." + QByteArray(archive_entry_pathname(entry)).mid(QFile::encodeName(folder).size());
        // The path on disk is kept apart, because the entry's own name is replaced next. For a
        // folder /t/source, the item /t/source/f1 becomes "./f1" and the folder itself ".".
        const QByteArray sourcePath = archive_entry_sourcepath(entry);
        archive_entry_copy_pathname(entry, name.isEmpty() ? "." : name.constData());
        ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << name.constData();
        QFile file(QFile::decodeName(sourcePath));
        // Only regular files with contents have data to write. The type is tested before open(),
        // which would follow a symbolic link and read its target.
        if (archive_entry_filetype(entry) == AE_IFREG && archive_entry_size(entry) > 0 &&
            file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            archive_write_data(writer, bytes.constData(), size_t(bytes.size()));
        }
    }
    archive_entry_free(entry);
    archive_read_free(disk);
    // Freeing the writer also closes it, which writes the end of the archive; the file is complete
    // only after this.
    archive_write_free(writer);
}

} // namespace

TEST_F(CpioPayloadTest, WritesOdcWithGzipThatGnuCpioAndLibarchiveList)
{
    ZUNOError error;
    ASSERT_TRUE(CpioPayload::write(source, payload, true, &error))
        << error.localizedDescription().toStdString();

    // Six bytes are enough to tell the format: "070707" opens an odc entry, while newc starts with
    // "070701".
    const ToolRun magic = runShell(QStringLiteral("gzip -dc \"$1\" | head -c 6"), {payload});
    EXPECT_EQ(magic.output, "070707");
    const ToolRun gnuList = runShell(QStringLiteral("gzip -dc \"$1\" | cpio -it --quiet"), {payload});
    ASSERT_EQ(gnuList.status, 0) << gnuList.output.toStdString();
    // The lists are compared with their order, so an entry that is present but out of turn fails
    // as well.
    EXPECT_EQ(gnuList.output.split(QLatin1Char('\n')), fixtureWalkOrder());
    EXPECT_EQ(CpioPayload::list(payload), fixtureWalkOrder());
}

TEST_F(CpioPayloadTest, WithoutCompressionTheArchiveIsPlainCpio)
{
    ASSERT_TRUE(CpioPayload::write(source, payload, false));
    // The magic stands at the very start of the file, so no gzip layer surrounds it.
    EXPECT_TRUE(readFile(payload).startsWith("070707"));
    EXPECT_EQ(CpioPayload::list(payload), fixtureWalkOrder());
}

TEST_F(CpioPayloadTest, GnuCpioRestoresTheHardLinkFromTheDataStoredOnce)
{
    ASSERT_TRUE(CpioPayload::write(source, payload));
    const QString out = root.makePath(QStringLiteral("gnu"));
    QDir().mkpath(out);
    const ToolRun run =
        runShell(QStringLiteral("cd \"$2\" && gzip -dc \"$1\" | cpio -idm --quiet"), {payload, out});
    ASSERT_EQ(run.status, 0) << run.output.toStdString();
    EXPECT_EQ(readFile(out + QStringLiteral("/hard")), "alpha\n");
    // Equal contents alone could come from two separate files; the same inode shows that cpio made
    // a link.
    EXPECT_EQ(inodeOf(out + QStringLiteral("/hard")), inodeOf(out + QStringLiteral("/f1")));
}

TEST_F(CpioPayloadTest, ExtractionRestoresContentsModesTimesAndLinks)
{
    ASSERT_TRUE(CpioPayload::write(source, payload));
    const QString out = root.makePath(QStringLiteral("made/by/extraction"));
    ZUNOError error;
    ASSERT_TRUE(CpioPayload::extract(payload, out, &error)) << error.localizedDescription().toStdString();
    expectSameTree(source, out);
}

TEST_F(CpioPayloadTest, ReadsCpioAndPaxPlainOrCompressed)
{
    // Three formats by four filters give twelve archives. pax is a tar format, and extract() is
    // not told which format or filter it gets, so it has to find both from the data.
    const struct {
        const char *name;
        int format;
    } formats[] = {
        {"odc", ARCHIVE_FORMAT_CPIO_POSIX},
        {"newc", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC},
        {"pax", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED},
    };
    const struct {
        const char *name;
        int filter;
    } filters[] = {
        {"none", ARCHIVE_FILTER_NONE},
        {"gzip", ARCHIVE_FILTER_GZIP},
        {"bzip2", ARCHIVE_FILTER_BZIP2},
        {"xz", ARCHIVE_FILTER_XZ},
    };
    for (const auto &format : formats) {
        for (const auto &filter : filters) {
            // Archive and output folder carry the names of both choices, such as "newc-xz", so no
            // round meets the files of another.
            const QString name = QStringLiteral("%1-%2").arg(format.name, filter.name);
            const QString archive = root.makePath(name + QStringLiteral(".archive"));
            writeWithLibarchive(source, archive, format.format, filter.filter);
            const QString out = root.makePath(name);
            ZUNOError error;
            EXPECT_TRUE(CpioPayload::extract(archive, out, &error))
                << name.toStdString() << ": " << error.localizedDescription().toStdString();
            // Hard links are the writer's business: these writers store "hard" as its own file.
            expectSameTree(source, out, false);
        }
    }
}

TEST_F(CpioPayloadTest, RefusesAnArchiveInsideTheFolderItArchives)
{
    const QString inside = source + QStringLiteral("/folder/Payload");
    ZUNOError error;
    EXPECT_FALSE(CpioPayload::write(source, inside, true, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("inside the folder")))
        << error.localizedDescription().toStdString();
    // The refusal must come before anything is created, or the source folder would keep a stray
    // file.
    EXPECT_FALSE(QFileInfo::exists(inside));
}

// A stream is read piece by piece as the archive needs it; the bound on the files' data ends
// the run at the first entry that would go beyond it, before any of its bytes are written.
TEST_F(CpioPayloadTest, AStreamIsExtractedWithinItsByteLimit)
{
    ASSERT_TRUE(CpioPayload::write(source, payload));
    const QByteArray bytes = readFile(payload);
    qsizetype at = 0;
    const PayloadSource pieces = [&](char *buffer, qint64 max, ZUNOError *) {
        // Small pieces, so that no read gives the archive all it asked for.
        const qint64 given = std::min<qint64>({max, 100, bytes.size() - at});
        memcpy(buffer, bytes.constData() + at, size_t(given));
        at += given;
        return given;
    };
    ZUNOError error;
    // The limit of 1 MiB leaves ample room for the fixture, so this run shows the piecewise
    // reading alone.
    EXPECT_TRUE(CpioPayload::extractStream(pieces, QStringLiteral("Payload"),
                                           root.makePath(QStringLiteral("all")), 1 << 20, &error))
        << error.localizedDescription().toStdString();
    expectSameTree(source, root.makePath(QStringLiteral("all")));

    // Against a limit of 1000, the first 600 bytes fit, and the second file would bring the total
    // to 1200.
    const QByteArray big =
        cpioWith({{"./small", AE_IFREG, QByteArray(600, 's')}, {"./large", AE_IFREG, QByteArray(600, 'l')}});
    // Both sources count in the same variable, so it must go back to 0 before the second one is
    // read.
    at = 0;
    const PayloadSource bigSource = [&](char *buffer, qint64 max, ZUNOError *) {
        const qint64 given = qMin<qint64>(max, big.size() - at);
        memcpy(buffer, big.constData() + at, size_t(given));
        at += given;
        return given;
    };
    const QString out = root.makePath(QStringLiteral("bounded"));
    EXPECT_FALSE(CpioPayload::extractStream(bigSource, QStringLiteral("Payload"), out, 1000, &error));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("./large: the archive's files exceed the 1000 bytes that may be written"));
    // The file that fitted stays in place after the failure; the one refused is not even created.
    EXPECT_EQ(readFile(out + QStringLiteral("/small")), QByteArray(600, 's'));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/large")));

    // A source reports failure with -1 and its own error, whose text must reach the caller of
    // extractStream().
    const PayloadSource failing = [](char *, qint64, ZUNOError *error) -> qint64 {
        setError(error, ZUNOError::withMessage(QStringLiteral("test"), 1, QStringLiteral("source failed")));
        return -1;
    };
    EXPECT_FALSE(CpioPayload::extractStream(failing, QStringLiteral("Payload"),
                                            root.makePath(QStringLiteral("none")), 1000, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("source failed")))
        << error.localizedDescription().toStdString();
}

// Every writer of a package file on a disk that keeps nothing: a full disk refuses a write, the
// failing file system the sync (NFS with the server's disk full). The writer fails naming the
// file and the reason, the earlier file at its path stays as it was, and nothing else is left.
TEST_F(CpioPayloadTest, APackageFileTheDiskDoesNotKeepFailsAndLeavesTheEarlierFile)
{
    // Mounting needs root, so the test is skipped for other users.
    ZUNO_SKIP_UNLESS_ROOT("mounts file systems");
    const zuno::testing::DisksThatKeepNothing disks(root.makePath(QStringLiteral("disks")));
    const QString folder = root.makePath(QStringLiteral("folder"));
    const QString note = root.writeFile(QStringLiteral("folder/note.txt"), "a note");
    using Writer = std::function<bool(const QString &path, ZUNOError *error)>;
    const struct {
        const char *what;
        Writer write;
    } writers[] = {
        {"xar",
         [&](const QString &path, ZUNOError *error) {
             XarWriter xar;
             // The steps are chained, so the first to fail ends the run with its reason in error.
             // Which step meets the full disk does not matter to the test.
             return xar.open(path, error) && bool(xar.addFromPath(XarHandle(), "note.txt", note, error)) &&
                    xar.close(error);
         }},
        {"bill of materials",
         [&](const QString &path, ZUNOError *error) { return BomWriter::write(folder, path, error); }},
        {"payload", [&](const QString &path,
                        ZUNOError *error) { return CpioPayload::write(folder, path, true, error); }},
        {"image",
         [&](const QString &path, ZUNOError *error) {
             return FolderImage::writeFolder(path, FolderImageInfo{.volumeName = "Notes"}, folder, {}, error);
         }},
    };
    // A disk that cannot be had is noted and passed over. GTEST_SKIP leaves the test at once, so
    // it waits until the other disks have been tried.
    QString skipped;
    for (const auto &disk : disks.disks()) {
        if (!disk.unavailable.isEmpty()) {
            skipped = disk.unavailable;
            continue;
        }
        for (const auto &writer : writers) {
            SCOPED_TRACE(std::string(disk.what) + ", " + writer.what);
            // The earlier file is made through disk.files, where writing still works; the writer
            // under test is sent to disk.folder. On the full disk the two are the same folder.
            const QString earlier = disk.files + QStringLiteral("/package");
            QFile file(earlier);
            // The text is 19 bytes long; a shorter write would spoil the later comparison.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the earlier package") == 19);
            file.close();
            // A full disk refuses even a small file: what room is left goes to a filler.
            QFile filler(disk.files + QStringLiteral("/filler"));
            if (disk.folder == disk.files) {
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                // Unbuffered, so that write() itself meets the full disk. A last piece taken in
                // part still counts as progress; the loop ends when nothing more is taken.
                while (filler.write(QByteArray(4096, 'f')) > 0) {
                }
                filler.close();
            }
            const QString path = disk.folder + QStringLiteral("/package");
            ZUNOError error;
            EXPECT_FALSE(writer.write(path, &error));
            EXPECT_EQ(error.domain(), PackageFormatErrorDomain);
            EXPECT_EQ(error.code(), PackageFormatFileError);
            // The whole message is compared: the path the caller gave, not that of a temporary
            // file, and the system's reason.
            EXPECT_EQ(error.localizedDescription(), path + QStringLiteral(": No space left on device"));
            EXPECT_EQ(zuno::testing::readFile(path), "the earlier package");
            // Hidden files are listed too, so that a spool file left under a dotted name is found.
            QStringList left =
                QDir(disk.files).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // On a disk that needed no filler this removes nothing.
            left.removeOne(QStringLiteral("filler"));
            EXPECT_EQ(left, QStringList{"package"});
            // Gives the room back, since the next writer's round must first write its earlier file
            // again.
            filler.remove();
        }
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << skipped.toStdString();
}
