// The package pipeline: the build's steps and ranges, the extraction through a temporary
// disk image (the real hdiutil stand-in, a fake installer), its retry, and the tool runs
// the package kinds share.

#include "packaging/ZUNOBasePkgArchive.h"
#include "packaging/ZUNODmgArchive.h"
#include "packaging/tests/PackagingTest.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;
using zuno::testing::FakeTool;

namespace {

// Every hook records its call and succeeds, except the one named failing.
class RecordingPkgArchive : public ZUNOBasePkgArchive {
public:
    using ZUNOBasePkgArchive::ZUNOBasePkgArchive;

    bool buildFileStructure() override { return hook("buildFileStructure"); }
    bool buildPackageMetadata() override
    {
        // Left for the archive step to clear.
        setLastError(ZUNOError::withMessage("test", 1, "metadata note"));
        setLastErrorDescription("metadata note");
        return hook("buildPackageMetadata");
    }
    bool buildCompressedArchive() override { return hook("buildCompressedArchive"); }
    bool buildBillOfMaterials() override { return hook("buildBillOfMaterials"); }
    bool buildLocalizations() override { return hook("buildLocalizations"); }
    bool buildScripts() override { return hook("buildScripts"); }
    bool buildFinalize() override { return hook("buildFinalize"); }
    bool extractMetadataFiles() override { return hook("extractMetadataFiles"); }

    QStringList calls;
    QString failing;

private:
    bool hook(const QString &name)
    {
        calls << name;
        return name != failing;
    }
};

// Writes a small tree into the volume given as "-target", with the artifacts of a mounted
// volume, and lists the package's resources as they are during the install.
const QByteArray kInstallTree = R"(
while [ $# -gt 0 ]; do
  case "$1" in -pkg) pkg="$2"; shift ;; -target) target="$2"; shift ;; esac
  shift
done
ls -A "$pkg/Contents/Resources" > "$self.resources"
mkdir -p "$target/Applications/Tool.app" "$target/Library/Receipts" "$target/.fseventsd" "$target/.Trashes"
printf 'tool\n' > "$target/Applications/Tool.app/run"
printf 'receipt\n' > "$target/Library/Receipts/Tool.pkg"
)";

const QByteArray kInstalled = "installer: The install was successful.\n";
const QByteArray kInstallFailed = "installer: The install failed.\n";

class PkgPipelineTest : public PackagingTest {
protected:
    // A bundle package with two of its eight install scripts.
    QString makeBundle()
    {
        root.writeFile("Tool.pkg/Contents/Resources/preinstall", "#!/bin/sh\n");
        root.writeFile("Tool.pkg/Contents/Resources/postflight", "#!/bin/sh\n");
        root.writeFile("Tool.pkg/Contents/Archive.pax.gz", QByteArray(2000, 'p'));
        return path("Tool.pkg");
    }

    // A fake hdiutil that mounts the folder "vol" of the root, answering the given sizes'
    // creations.
    const FakeTool &fakeHdiutil()
    {
        const FakeTool &hdiutil = fakeTool("/usr/bin/hdiutil");
        root.writeFile("vol/Applications/Tool.app/run", "tool\n");
        const QVariantList entities = {
            QVariantMap{{"content-hint", "Apple_partition_scheme"}, {"dev-entry", "/dev/disk3"}},
            QVariantMap{
                {"content-hint", "Apple_HFS"}, {"dev-entry", "/dev/disk3s1"}, {"mount-point", path("vol")}},
        };
        hdiutil.addAnswer("create", "created: x\n");
        hdiutil.addAnswer("mount", platform::propertyListToXml(QVariantMap{{"system-entities", entities}}));
        hdiutil.addAnswer("unmount", "\"vol\" unmounted successfully.\n");
        hdiutil.addAnswer("detach", "\"disk3\" unmounted.\n\"disk3\" ejected.\n");
        return hdiutil;
    }

    static QStringList sizesCreated(const FakeTool &hdiutil)
    {
        QStringList sizes;
        for (const QStringList &run : hdiutil.recordedRuns()) {
            if (run.value(0) == "create")
                sizes << run.value(run.indexOf("-size") + 1);
        }
        return sizes;
    }

    static QStringList verbs(const FakeTool &hdiutil)
    {
        QStringList verbs;
        for (const QStringList &run : hdiutil.recordedRuns())
            verbs << run.value(0);
        return verbs;
    }

    QStringList temporaryFolders() const { return QDir(tmp).entryList({"zunotempdir.*"}, QDir::AllEntries); }
};

} // namespace

TEST_F(PkgPipelineTest, ABuildStopsAtItsFirstFailedStepAndStillCompletesItsProgress)
{
    RecordingPkgArchive pkg(path("a.pkg"));
    pkg.failing = "buildCompressedArchive";
    RecordingDelegate recording;
    RequiredOnlyDelegate requiredOnly;
    const std::vector<ArchiveEvent> expected = {
        started(pkg),
        progress(pkg, 0, "Creating package..."),
        progress(pkg, 10, "Building PKG metadata..."),
        progress(pkg, 20, "Creating Archive..."),
        progress(pkg, 100, "Completing package creation..."),
        failed(pkg),
    };
    for (ZUNOArchiveProgress *delegate :
         std::initializer_list<ZUNOArchiveProgress *>{&recording, &requiredOnly, nullptr}) {
        pkg.calls.clear();
        pkg.setDelegate(delegate);
        EXPECT_FALSE(pkg.build());
        EXPECT_EQ(pkg.calls,
                  (QStringList{"buildFileStructure", "buildPackageMetadata", "buildCompressedArchive"}));
    }
    EXPECT_EQ(recording.events, expected);
    EXPECT_EQ(requiredOnly.events, (std::vector<ArchiveEvent>{failed(pkg)}));
}

TEST_F(PkgPipelineTest, AFullBuildReportsEveryStepAndEmptiesTheErrorAfterTheArchive)
{
    RecordingPkgArchive pkg(path("a.pkg"));
    RecordingDelegate delegate;
    pkg.setDelegate(&delegate);
    for (int run = 0; run < 2; ++run) {
        delegate.events.clear();
        pkg.calls.clear();
        EXPECT_TRUE(pkg.build());
        EXPECT_EQ(pkg.calls, (QStringList{"buildFileStructure", "buildPackageMetadata",
                                          "buildCompressedArchive", "buildBillOfMaterials",
                                          "buildLocalizations", "buildScripts", "buildFinalize"}));
        EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{
                                       started(pkg),
                                       progress(pkg, 0, "Creating package..."),
                                       progress(pkg, 10, "Building PKG metadata..."),
                                       progress(pkg, 20, "Creating Archive..."),
                                       progress(pkg, 30, "Creating Bill of Materials..."),
                                       progress(pkg, 55, "Copying Localizations..."),
                                       progress(pkg, 80, "Copying scripts..."),
                                       progress(pkg, 100, "Completing package creation..."),
                                       completed(pkg),
                                   }))
            << "run " << run;
        EXPECT_TRUE(pkg.lastError().isNull());
        EXPECT_TRUE(pkg.lastErrorDescription().isNull());
        EXPECT_EQ(pkg.defaultActivity(), "Creating PKG archive");
    }
}

TEST_F(PkgPipelineTest, ExtractionInstallsIntoATemporaryImageAndKeepsWhatWasInstalled)
{
    const QString bundle = makeBundle();
    const FakeTool &installer = fakeTool("/usr/sbin/installer", kInstalled);
    installer.setScript(kInstallTree);
    RecordingPkgArchive pkg(bundle);
    pkg.setContentRootPath(path("content"));
    RecordingDelegate delegate;
    pkg.setDelegate(&delegate);

    ASSERT_TRUE(pkg.extract()) << pkg.lastErrorDescription().toStdString();
    EXPECT_EQ(pkg.calls, QStringList{"extractMetadataFiles"});
    EXPECT_EQ(itemsBelow(path("content")),
              (QStringList{"Applications", "Applications/Tool.app", "Applications/Tool.app/run"}));

    // The image reports to the same delegate as itself.
    ASSERT_FALSE(delegate.events.empty());
    const auto other = std::find_if(delegate.events.cbegin(), delegate.events.cend(),
                                    [&](const ArchiveEvent &event) { return event.archive != &pkg; });
    ASSERT_NE(other, delegate.events.cend());
    const ZUNOArchive &image = *other->archive;
    EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{
                                   started(pkg),
                                   progress(pkg, 0, "Creating temporary disk image..."),
                                   started(image),
                                   progress(image, 0, "Creating DMG archive"),
                                   progress(image, 100, "Creating DMG archive"),
                                   completed(image),
                                   progress(pkg, 0, "Mounting temporary disk image..."),
                                   progress(image, 0, "Mounting DMG archive"),
                                   progress(image, 100, "Mounting DMG archive"),
                                   progress(pkg, 30, "Installing package to temporary disk image..."),
                                   progress(pkg, 50, "Creating source from disk image..."),
                                   progress(pkg, 85, "Cleaning up source..."),
                                   progress(image, 0, "Unmounting DMG archive"),
                                   progress(image, 100, "Unmounting DMG archive"),
                                   progress(image, 0, "Detaching DMG archive"),
                                   progress(image, 100, "Detaching DMG archive"),
                                   progress(pkg, 75, "Preserving package resources..."),
                                   progress(pkg, 100, "Completing package extraction..."),
                                   completed(pkg),
                               }));

    const QStringList args = installer.recordedArguments();
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.mid(0, 3), (QStringList{"-pkg", bundle, "-target"}));
    EXPECT_TRUE(args[3].endsWith("/Volumes/ZUNO Temp Archive")) << args[3].toStdString();
    EXPECT_EQ(args[4], "-verboseR");
    // The scripts were moved aside for the install (a missing one is no failure) and back.
    EXPECT_EQ(readAll(installer.path() + ".resources"), "postflight.disabled\npreinstall.disabled\n");
    EXPECT_EQ(itemsBelow(bundle + "/Contents/Resources"), (QStringList{"postflight", "preinstall"}));
    EXPECT_EQ(attachedImages(), QStringList());
    EXPECT_EQ(temporaryFolders(), QStringList()) << "the image and its folder are gone";
}

TEST_F(PkgPipelineTest, AnInstallThatSaysItFailedIsTriedOnceMoreWithALargerImage)
{
    root.writeFile("empty.pkg", "");
    const FakeTool &hdiutil = fakeHdiutil();
    const FakeTool &installer = fakeTool("/usr/sbin/installer");
    installer.addAnswer("-pkg", kInstallFailed);
    installer.addAnswer("-pkg", kInstallFailed);
    installer.addAnswer("-pkg", kInstalled);
    ZUNOBasePkgArchive pkg(path("empty.pkg"));
    pkg.setContentRootPath(path("content"));

    EXPECT_FALSE(pkg.extract());
    EXPECT_EQ(pkg.lastErrorDescription(),
              "Failed to install PKG into temporary disk image. installer: The install failed.");
    EXPECT_EQ(sizesCreated(hdiutil), (QStringList{"1024k", "500008k"}));
    EXPECT_EQ(verbs(hdiutil), (QStringList{"create", "mount", "unmount", "detach", "create", "mount",
                                           "unmount", "detach", "unmount", "detach"}));

    EXPECT_TRUE(pkg.extract());
    EXPECT_TRUE(pkg.lastErrorDescription().isNull());
    EXPECT_EQ(sizesCreated(hdiutil), (QStringList{"1024k", "500008k", "1024k"}));
    EXPECT_EQ(installer.runCount(), 3);
    EXPECT_EQ(itemsBelow(path("content")),
              (QStringList{"Applications", "Applications/Tool.app", "Applications/Tool.app/run"}));
}

TEST_F(PkgPipelineTest, AFailedMountIsFollowedByARealSecondImage)
{
    const QString bundle = makeBundle();
    fakeTool("/usr/sbin/installer", kInstalled).setScript(kInstallTree);
    // The first mount fails; every other run goes to the real stand-in.
    const FakeTool &hdiutil = fakeTool("/usr/bin/hdiutil");
    hdiutil.setScript("if [ \"$1\" = mount ] && [ ! -e \"$self.mounted\" ]; then : > \"$self.mounted\"; "
                      "echo 'hdiutil: mount failed - Resource busy' >&2; exit 1; fi\n"
                      "exec '" +
                      QFile::encodeName(platform::libexecDir()) + "/hdiutil' \"$@\"");
    ZUNOBasePkgArchive pkg(bundle);
    pkg.setContentRootPath(path("content"));
    ASSERT_TRUE(pkg.extract()) << pkg.lastErrorDescription().toStdString();
    EXPECT_EQ(verbs(hdiutil), (QStringList{"create", "mount", "create", "mount", "unmount", "detach"}));
    EXPECT_EQ(itemsBelow(path("content")),
              (QStringList{"Applications", "Applications/Tool.app", "Applications/Tool.app/run"}));
    EXPECT_EQ(attachedImages(), QStringList());
    EXPECT_EQ(temporaryFolders(), QStringList());
}

TEST_F(PkgPipelineTest, APayloadLibraryThatLinksOutsideKeepsThatFoldersReceipts)
{
    const QString bundle = makeBundle();
    root.writeFile("outside/Receipts/keep", "keep\n");
    fakeTool("/usr/sbin/installer", kInstalled)
        .setScript(kInstallTree + "rm -r \"$target/Library\"; ln -s '" + QFile::encodeName(path("outside")) +
                   "' \"$target/Library\"\n");
    ZUNOBasePkgArchive pkg(bundle);
    pkg.setContentRootPath(path("content"));
    ASSERT_TRUE(pkg.extract()) << pkg.lastErrorDescription().toStdString();
    EXPECT_TRUE(QFileInfo(path("content/Library")).isSymLink());
    EXPECT_EQ(readAll(path("outside/Receipts/keep")), "keep\n");
}

TEST_F(PkgPipelineTest, TheEstimateGivesTheImageSizeAndEveryMountFailureIsNamed)
{
    root.writeFile("sizes/empty.pkg", "");
    root.writeFile("sizes/ten.pkg", QByteArray(10240, 'x'));
    root.writeFile("sizes/mebi.pkg", QByteArray(1024 * 1024, 'x'));
    root.writeFile("sizes/bundle.pkg/Contents/a", QByteArray(600, 'x'));
    root.writeFile("sizes/bundle.pkg/Contents/b", QByteArray(424, 'x'));
    const struct {
        QString package;
        quint64 estimate;
        QString size;
    } cases[] = {
        {"empty.pkg", 8, "1024k"},
        {"ten.pkg", 88, "1024k"},
        {"mebi.pkg", 8200, "8200k"},
        {"bundle.pkg", 16, "1024k"},
    };
    const FakeTool &hdiutil = fakeHdiutil();
    for (const auto &c : cases) {
        ZUNOBasePkgArchive pkg(path("sizes/" + c.package));
        EXPECT_EQ(pkg.calculateEstimatedDecompressedSize(), c.estimate) << c.package.toStdString();
        ZUNODmgArchive image(path("image.dmg"));
        EXPECT_TRUE(pkg.mountInstallDmg(image)) << c.package.toStdString();
        EXPECT_EQ(sizesCreated(hdiutil).last(), c.size) << c.package.toStdString();
        EXPECT_EQ(image.archiveName(), "vol");
    }

    ZUNOBasePkgArchive pkg(path("sizes/empty.pkg"));
    ZUNODmgArchive image(path("image.dmg"));
    hdiutil.addAnswer("mount", "hdiutil: mount failed - image not recognized\n", {}, 1);
    EXPECT_FALSE(pkg.mountInstallDmg(image));
    EXPECT_EQ(pkg.lastErrorDescription(), "Unable to mount temporary disk image " + path("image.dmg"));
    EXPECT_EQ(pkg.lastError(), image.lastError());
    EXPECT_FALSE(pkg.lastError().isNull());
    hdiutil.addAnswer("create", "hdiutil: create failed - File exists\n", {}, 1);
    EXPECT_FALSE(pkg.mountInstallDmg(image));
    EXPECT_EQ(pkg.lastErrorDescription(), "Failed to create empty DMG file");
    EXPECT_EQ(pkg.lastError(), image.lastError());
}

TEST_F(PkgPipelineTest, PrivilegedDittoAndMkbomSucceedOnlyWhenTheyWroteTheirFile)
{
    root.writeFile("payload/bin/tool", "tool\n");
    const struct {
        QString tool;
        std::function<bool(ZUNOBasePkgArchive &, const QString &product)> run;
        QStringList args;
        QString description;
    } cases[] = {
        {"/usr/bin/ditto",
         [this](ZUNOBasePkgArchive &pkg, const QString &product) {
             return pkg.createDittoArchive(product, path("payload"));
         },
         {"-cz", path("payload"), path("out/product")},
         "Failed to create PKG Archive.pax.gz file"},
        {"/usr/bin/mkbom",
         [this](ZUNOBasePkgArchive &pkg, const QString &product) {
             return pkg.createBomFile(product, path("payload"));
         },
         {path("payload"), path("out/product")},
         "Failed to create PKG BOM file."},
    };
    path("out/");
    for (const auto &c : cases) {
        const std::string what = c.tool.toStdString();
        ZUNOBasePkgArchive pkg(path("a.pkg"));
        {
            const FakeTool &silent = fakeTool(c.tool);
            EXPECT_FALSE(c.run(pkg, path("out/product"))) << what;
            EXPECT_EQ(silent.recordedArguments(), c.args) << what;
            EXPECT_EQ(pkg.lastErrorDescription(), c.description) << what;
            EXPECT_EQ(pkg.lastError().localizedDescription(),
                      "Nothing was written at '" + path("out/product") + "'");

            silent.addAnswer(c.args[0], {}, "cannot write the file\n", 1);
            EXPECT_FALSE(c.run(pkg, path("out/product"))) << what;
            EXPECT_EQ(pkg.lastError().localizedDescription(), "cannot write the file") << what;
        }
        platform::overrideTool(c.tool, QString());
        pkg.clearError();
        EXPECT_TRUE(c.run(pkg, path("out/product")))
            << what << ": " << pkg.lastError().localizedDescription().toStdString();
        EXPECT_GT(QFileInfo(path("out/product")).size(), 0) << what;
        EXPECT_TRUE(pkg.lastErrorDescription().isNull()) << what;
        QFile::remove(path("out/product"));
    }
}

TEST_F(PkgPipelineTest, DittoExtractionAndScriptCopiesThroughTheSharedRuns)
{
    root.writeFile("payload/bin/tool", "tool\n");
    ZUNOBasePkgArchive pkg(path("a.pkg"));
    ASSERT_TRUE(pkg.createDittoArchive(path("Archive.pax.gz"), path("payload")));
    EXPECT_TRUE(pkg.extractWithDitto(path("Archive.pax.gz"), path("unpacked")));
    EXPECT_EQ(itemsBelow(path("unpacked")), (QStringList{"bin", "bin/tool"}));
    EXPECT_FALSE(pkg.extractWithDitto(path("missing.pax.gz"), path("unpacked2")));
    EXPECT_EQ(pkg.lastErrorDescription(), "Failed to extract embedded archive into a temp directory");
    EXPECT_FALSE(pkg.lastError().isNull());

    for (const char *name : {"preinstall", "postflight", "InstallationCheck", "VolumeCheck", ".hiddenCheck",
                             "readme", "prep dir/inner"})
        root.writeFile(QStringLiteral("[scripts]/") + name, "#!/bin/sh\n");
    pkg.setScriptsPath(path("kept scripts"));
    EXPECT_TRUE(pkg.extractScriptsFrom(path("[scripts]")));
    EXPECT_EQ(itemsBelow(path("kept scripts")), (QStringList{"InstallationCheck", "VolumeCheck", "postflight",
                                                             "preinstall", "prep dir", "prep dir/inner"}));
    path("no scripts/");
    pkg.setScriptsPath(path("elsewhere"));
    EXPECT_TRUE(pkg.extractScriptsFrom(path("no scripts"))) << "nothing matched, nothing to copy";
    EXPECT_FALSE(QFile::exists(path("elsewhere")));
}
