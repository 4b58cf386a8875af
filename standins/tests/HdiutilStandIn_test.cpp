// The disk image stand-ins (hdiutil over folder images, asr, du) run for real, through
// ZUNODmgArchive where it drives them: folder and device images, writable images, volumes
// side by side, and images from outside that must not reach beyond their volume.

#include "packaging/ZUNODmgArchive.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <memory>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

namespace {

void writeAbsolute(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray infoPlist(const QString &volumeName, const QString &format = "UDRO")
{
    return platform::propertyListToXml(QVariantMap{{"volume-name", volumeName}, {"format", format}});
}

// A pax image written member by member, as a damaged or hostile one could be.
void writeImage(const QString &path, const QList<QPair<QByteArray, QByteArray>> &members)
{
    std::unique_ptr<archive, int (*)(archive *)> out(archive_write_new(), archive_write_free);
    archive_write_set_format_pax_restricted(out.get());
    ASSERT_EQ(archive_write_open_filename(out.get(), QFile::encodeName(path).constData()), ARCHIVE_OK);
    for (const auto &[name, data] : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry *)> entry(archive_entry_new(),
                                                                        archive_entry_free);
        archive_entry_copy_pathname(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), data.size());
        ASSERT_EQ(archive_write_header(out.get(), entry.get()), ARCHIVE_OK);
        archive_write_data(out.get(), data.constData(), size_t(data.size()));
    }
    archive_write_close(out.get());
}

class HdiutilTest : public PackagingTest {
protected:
    static QString stateFolder() { return platform::mapPath("~/Library/Caches/hdiutil"); }
    static QStringList volumes() { return itemsBelow(stateFolder() + "/Volumes"); }

    // A tree with a program, a text, a link and an empty folder.
    QString makeSource(const QString &relative)
    {
        const QString source = path(relative);
        root.writeFile(relative + "/App/run", "#!/bin/sh\necho hi\n");
        QFile::setPermissions(source + "/App/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup);
        root.writeFile(relative + "/readme.txt", "read me\n");
        QFile::link("App", source + "/latest");
        path(relative + "/empty/");
        return source;
    }

    void expectNothingAttached(const std::string &what)
    {
        EXPECT_EQ(attachedImages(), QStringList()) << what;
        EXPECT_EQ(volumes(), QStringList()) << what;
    }
};

} // namespace

TEST_F(HdiutilTest, FolderImagesBuiltScannedAndExtractedKeepTheirTree)
{
    const QString source = makeSource("Tools [v2]");
    for (const bool compress : {true, false}) {
        const QString file = path(compress ? "out/compressed.dmg" : "out/read-only.dmg");
        const std::string what = compress ? "UDZO" : "UDRO";
        ZUNODmgArchive image(file);
        image.setCompressDiskImage(compress);
        image.setContentRootPath(source);
        image.setArchiveName("Tools [v2]");
        image.setShouldScanImage(true);
        ASSERT_TRUE(image.build()) << what << ": " << image.lastOutput().toStdString();
        EXPECT_EQ(image.lastOutput(),
                  "Block checksum: ....10....20....30....40....50....60....70....80....90....100\n"
                  "asr: Successfully scanned image \"" +
                      file + "\"");
        EXPECT_EQ(readAll(file).startsWith("\x1f\x8b"), compress) << what;

        const QString out = path(QStringLiteral("extracted-%1").arg(compress));
        ZUNODmgArchive reader(file);
        reader.setContentRootPath(out);
        ASSERT_TRUE(reader.extract()) << what << ": " << reader.lastOutput().toStdString();
        EXPECT_EQ(reader.archiveName(), "Tools [v2]");
        EXPECT_TRUE(reader.devicePath().startsWith("/dev/disk")) << what;
        EXPECT_EQ(itemsBelow(out), itemsBelow(source)) << what;
        EXPECT_EQ(readAll(out + "/App/run"), readAll(source + "/App/run")) << what;
        EXPECT_EQ(QFile::permissions(out + "/App/run"), QFile::permissions(source + "/App/run")) << what;
        EXPECT_EQ(QFile::symLinkTarget(out + "/latest"), out + "/App") << what;
        expectNothingAttached(what);
    }
}

TEST_F(HdiutilTest, AWritableImageKeepsWhatWasWrittenUntilItsFileIsGone)
{
    ZUNODmgArchive image(path("scratch.dmg"));
    image.setArchiveName("Scratch");
    ASSERT_TRUE(image.createEmptyArchive(100)) << image.lastOutput().toStdString();
    const QString volume = image.mount();
    ASSERT_FALSE(volume.isNull()) << image.lastOutput().toStdString();
    EXPECT_TRUE(volume.endsWith("/Volumes/Scratch"));
    writeAbsolute(volume + "/notes/today.txt", "kept\n");
    ASSERT_TRUE(image.unmount()) << image.lastOutput().toStdString();
    EXPECT_FALSE(QFile::exists(volume));
    expectNothingAttached("after the first unmount");

    const QString again = image.mount();
    ASSERT_FALSE(again.isNull()) << image.lastOutput().toStdString();
    EXPECT_EQ(readAll(again + "/notes/today.txt"), "kept\n");

    // A removed image file takes what was written with it, and is not made again.
    writeAbsolute(again + "/lost.txt", "lost\n");
    QFile::remove(path("scratch.dmg"));
    EXPECT_TRUE(image.unmount()) << image.lastOutput().toStdString();
    EXPECT_FALSE(QFile::exists(path("scratch.dmg")));
    expectNothingAttached("after the image was removed");
}

TEST_F(HdiutilTest, ImagesMountedAtOnceGetTheirOwnDevicesAndFolders)
{
    ZUNODmgArchive first(path("one.dmg"));
    ZUNODmgArchive second(path("two.dmg"));
    for (ZUNODmgArchive *image : {&first, &second}) {
        image->setArchiveName("Same");
        ASSERT_TRUE(image->createEmptyArchive(1024)) << image->lastOutput().toStdString();
        ASSERT_FALSE(image->mount().isNull()) << image->lastOutput().toStdString();
    }
    EXPECT_EQ(first.devicePath(), "/dev/disk2");
    EXPECT_EQ(second.devicePath(), "/dev/disk3");
    EXPECT_EQ(volumes(), (QStringList{"Same", "Same 1"}));
    EXPECT_EQ(first.archiveName(), "Same");
    EXPECT_EQ(second.archiveName(), "Same 1");
    EXPECT_EQ(attachedImages().size(), 2);
    EXPECT_TRUE(first.unmount());
    EXPECT_TRUE(second.unmount());
    expectNothingAttached("after both unmounts");
}

TEST_F(HdiutilTest, HostileVolumeNamesAndEntriesAreRefused)
{
    for (const QString &name :
         {QString(""), QString("."), QString(".."), QString("../evil"), QString("a/b")}) {
        ZUNODmgArchive image(path("hostile.dmg"));
        image.setArchiveName(name);
        EXPECT_FALSE(image.createEmptyArchive(1024)) << name.toStdString();
        EXPECT_EQ(image.lastOutput(), "hdiutil: create failed - invalid volume name") << name.toStdString();
        EXPECT_FALSE(QFile::exists(path("hostile.dmg")));
    }

    const struct {
        const char *what;
        QList<QPair<QByteArray, QByteArray>> members;
        QString message;
    } images[] = {
        {"a name that leaves the volume folder",
         {{".zuno-image.plist", infoPlist("../evil")}},
         "invalid volume name"},
        {"an entry with ..", {{".zuno-image.plist", infoPlist("Fine")}, {"../escape", "x"}}, "../escape"},
        {"an absolute entry",
         {{".zuno-image.plist", infoPlist("Fine")}, {"/tmp/zuno-absolute", "x"}},
         "absolute"},
        {"no description first",
         {{"readme", "x"}, {".zuno-image.plist", infoPlist("Fine")}},
         "image not recognized"},
    };
    for (const auto &c : images) {
        writeImage(path("crafted.dmg"), c.members);
        ZUNODmgArchive image(path("crafted.dmg"));
        EXPECT_TRUE(image.mount().isNull()) << c.what;
        EXPECT_TRUE(image.lastOutput().contains("hdiutil: mount failed - "))
            << image.lastOutput().toStdString();
        EXPECT_TRUE(image.lastOutput().contains(c.message))
            << c.what << ": " << image.lastOutput().toStdString();
        expectNothingAttached(c.what);
    }
    EXPECT_FALSE(QFile::exists(stateFolder() + "/evil"));
    EXPECT_FALSE(QFile::exists(stateFolder() + "/Volumes/escape"));
    EXPECT_FALSE(QFile::exists("/tmp/zuno-absolute"));
}

TEST_F(HdiutilTest, ATruncatedImageFailsToMountAndLeavesNothingAttached)
{
    const QString source = path("big");
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) ^ (i >> 3));
    root.writeFile("big/noise.bin", noise);
    ASSERT_EQ(
        runTask("/usr/bin/hdiutil", {"create", path("big.dmg"), "-srcfolder", source, "-format", "UDRO"})
            .status,
        0);
    QFile file(path("big.dmg"));
    ASSERT_TRUE(file.resize(file.size() / 2));

    ZUNODmgArchive image(path("big.dmg"));
    EXPECT_TRUE(image.mount().isNull());
    EXPECT_TRUE(image.lastOutput().contains("hdiutil: mount failed - ")) << image.lastOutput().toStdString();
    EXPECT_FALSE(image.lastError().isNull());
    expectNothingAttached("truncated");

    const TaskRun scan = runTask("/usr/sbin/asr", {"--imagescan", path("big.dmg")});
    EXPECT_EQ(scan.status, 1);
    EXPECT_TRUE(scan.output.startsWith("asr: Unable to scan image: ")) << scan.output.toStdString();
}

TEST_F(HdiutilTest, ADeviceImageHoldsTheDevicesBytesAndNeverMounts)
{
    QByteArray bytes(10000, 'd');
    const QString device = root.writeFile("device.raw", bytes);
    ZUNODmgArchive image(path("device.dmg"));
    image.setDeviceSource(true);
    image.setContentRootPath(device);
    image.setShouldScanImage(true);
    ASSERT_TRUE(image.build()) << image.lastOutput().toStdString();
    EXPECT_TRUE(image.lastOutput().contains("Successfully scanned")) << image.lastOutput().toStdString();
    EXPECT_TRUE(image.mount().isNull());
    EXPECT_EQ(image.lastOutput(), "hdiutil: mount failed - no mountable file systems");
    expectNothingAttached("device image");
}

TEST_F(HdiutilTest, CreationChecksItsFileItsSizeAndItsOptions)
{
    const QString source = makeSource("src");
    const QString large = QFileInfo(root.writeFile("large/data", QByteArray(4096, 'x'))).path();
    const struct {
        QStringList args;
        qint64 status;
        QString output;
    } runs[] = {
        {{"create", path("a"), "-srcfolder", source}, 0, "created: " + path("a.dmg")},
        {{"create", path("a.dmg"), "-srcfolder", source}, 1, "hdiutil: create failed - File exists"},
        {{"create", path("a.dmg"), "-srcfolder", source, "-ov", "-volname", "Other"},
         0,
         "created: " + path("a.dmg")},
        {{"create", path("b.dmg"), "-srcfolder", large, "-size", "1b"},
         1,
         "hdiutil: create failed - the source needs 4096 bytes, more than the image size of 512 bytes"},
        {{"create", path("b.dmg"), "-srcfolder", large, "-size", "8b"}, 0, "created: " + path("b.dmg")},
        {{"create", path("c.dmg"), "-volname", "X"},
         1,
         "hdiutil: create failed - an empty image needs -size"},
        {{"create", path("c.dmg"), "-srcfolder", source, "-format", "UDBZ"},
         1,
         "hdiutil: create failed - unsupported image format UDBZ"},
        {{"create", path("c.dmg"), "-type", "SPARSE", "-size", "1m"},
         1,
         "hdiutil: create failed - unsupported image type SPARSE"},
        {{"create", path("d"), "-type", "SPARSEBUNDLE", "-layout", "GPTSPUD", "-size", "1m"},
         1,
         "hdiutil: create failed - unsupported layout GPTSPUD"},
        {{"create", path("d"), "-type", "SPARSEBUNDLE", "-size", "1q"},
         1,
         "hdiutil: create failed - invalid size 1q"},
        {{"create", path("c.dmg"), "-srcfolder", source, "-mode", "9"},
         1,
         "hdiutil: create failed - invalid mode 9"},
        {{"resize", path("a.dmg")}, 1, ""},
        {{"create", path("c.dmg"), "-srcfolder", source, "-bogus"}, 1, ""},
        {{"unmount", path("nowhere")}, 1, "hdiutil: unmount failed - No such file or directory"},
        {{"detach", "/dev/disk9"}, 1, "hdiutil: detach failed - No such file or directory"},
    };
    for (const auto &run : runs) {
        const TaskRun result = runTask("/usr/bin/hdiutil", run.args);
        const std::string what = run.args.join(' ').toStdString();
        EXPECT_EQ(result.status, run.status) << what;
        if (run.output.isEmpty())
            EXPECT_TRUE(result.output.startsWith("usage: hdiutil")) << what;
        else
            EXPECT_EQ(result.output, run.output) << what;
    }
    ZUNODmgArchive image(path("a.dmg"));
    EXPECT_FALSE(image.mount().isNull());
    EXPECT_EQ(image.archiveName(), "Other");
    EXPECT_TRUE(image.unmount());
}

TEST_F(HdiutilTest, DuCountsHalfKilobyteBlocks)
{
    root.writeFile("sized/data", QByteArray(300 * 1024, 'x'));
    const TaskRun blocks = runTask("/usr/bin/du", {"-sL", path("sized")});
    const TaskRun kilobytes = runTask("/bin/sh", {"-c", "du -sk \"$1\"", "sh", path("sized")});
    ASSERT_EQ(blocks.status, 0) << blocks.output.toStdString();
    EXPECT_EQ(blocks.output.section('\t', 0, 0).toLongLong(),
              2 * kilobytes.output.section('\t', 0, 0).toLongLong());
    EXPECT_EQ(blocks.output.section('\t', 1), path("sized"));
}
