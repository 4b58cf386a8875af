// The archive base: callbacks to the delegate, and the clean-up of contents that came out of
// a disk image.

#include "core/ZUNOAdminFileManager.h"
#include "packaging/ZUNOArchive.h"
#include "packaging/tests/PackagingTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

namespace {

using ZUNOArchiveTest = PackagingTest;

void makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

void makeLink(const QString &path, const QString &target)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(QFile::link(target, path));
}

} // namespace

TEST_F(ZUNOArchiveTest, TheBaseHasNoBuildOrExtraction)
{
    ZUNOArchive archive(path("a.pkg"));
    EXPECT_FALSE(archive.build());
    EXPECT_FALSE(archive.extract());
    EXPECT_EQ(archive.archiveFile(), path("a.pkg"));
    EXPECT_EQ(archive.currentProgress(), 0);
    EXPECT_EQ(archive.destinationProgress(), 100);
}

TEST_F(ZUNOArchiveTest, DelegateHearsEveryCallbackWithTheDefaultActivityForAMissingText)
{
    ZUNOArchive archive;
    RecordingDelegate delegate;
    delegate.keepErrorText = true;
    archive.setDelegate(&delegate);
    archive.setDefaultActivity("Working");
    archive.delegateStarted();
    archive.delegateUpdate(12.5f);
    archive.delegateUpdate(-1, "");
    archive.delegateUpdate(40, "Step");
    archive.delegateFinished(true);
    archive.setLastError(ZUNOError::withMessage("test", 3, "it broke"));
    archive.delegateFinished(false);
    const std::vector<ArchiveEvent> expected = {
        started(archive),          progress(archive, 12.5f, "Working"),
        progress(archive, -1, ""), progress(archive, 40, "Step"),
        completed(archive),        failed(archive, "it broke"),
    };
    EXPECT_EQ(delegate.events, expected);

    archive.clearError();
    EXPECT_TRUE(archive.lastError().isNull());
    EXPECT_TRUE(archive.lastErrorDescription().isNull());
}

TEST_F(ZUNOArchiveTest, ARequiredOnlyDelegateHearsTheEndAndNoDelegateHearsNothing)
{
    ZUNOArchive archive;
    RequiredOnlyDelegate delegate;
    archive.setDelegate(&delegate);
    archive.delegateStarted();
    archive.delegateUpdate(50, "Half");
    archive.delegateFinished(false);
    EXPECT_EQ(delegate.events, (std::vector<ArchiveEvent>{failed(archive)}));

    archive.setDelegate(nullptr);
    archive.delegateStarted();
    archive.delegateUpdate(50, "Half");
    archive.delegateFinished(true);
    EXPECT_EQ(delegate.events.size(), 1u);
}

// Each case is cleaned once through the plain and once through the administrator manager.
TEST_F(ZUNOArchiveTest, CleaningRemovesImageArtifactsButNeverFollowsALink)
{
    const struct {
        const char *name;
        std::function<void(const QString &content)> make;
        QStringList left;
    } cases[] = {
        {"artifacts and a Library with hidden items only",
         [](const QString &c) {
             makeFile(c + "/.fseventsd/log");
             makeFile(c + "/.Trashes/501/x");
             makeFile(c + "/Library/Receipts/r.pkg");
             makeFile(c + "/Library/.DS_Store");
             makeFile(c + "/Applications/App/run");
         },
         {"Applications", "Applications/App", "Applications/App/run"}},
        {"a Library with more than receipts",
         [](const QString &c) {
             makeFile(c + "/Library/Receipts/r.pkg");
             makeFile(c + "/Library/Preferences/p.plist");
         },
         {"Library", "Library/Preferences", "Library/Preferences/p.plist"}},
        {"a Library that links outside",
         [](const QString &c) {
             makeFile(c + "-outside/Receipts/keep");
             makeLink(c + "/Library", c + "-outside");
         },
         {"Library"}},
        {"artifacts that link outside",
         [](const QString &c) {
             makeFile(c + "-outside/fsevents/keep");
             makeLink(c + "/.fseventsd", c + "-outside/fsevents");
             makeLink(c + "/Library/Receipts", c + "-outside/fsevents");
         },
         {}},
        {"nothing to clean", [](const QString &c) { QDir().mkpath(c); }, {}},
    };
    for (const bool admin : {false, true}) {
        int n = 0;
        for (const auto &c : cases) {
            const QString content = path(QStringLiteral("content%1-%2").arg(admin).arg(n++));
            c.make(content);
            ZUNOArchive archive;
            archive.setContentRootPath(content);
            RecordingDelegate delegate;
            archive.setDelegate(&delegate);
            core::ZUNOFileManager plain;
            core::ZUNOAdminFileManager privileged;
            archive.cleanTempExtractFiles(admin ? privileged : plain);
            const std::string what = std::string(c.name) + (admin ? " (admin)" : "");
            EXPECT_EQ(itemsBelow(content), c.left) << what;
            EXPECT_EQ(delegate.events,
                      (std::vector<ArchiveEvent>{progress(archive, 85, "Cleaning up source...")}))
                << what;
        }
    }
    // What the links pointed at is still there.
    EXPECT_TRUE(QFile::exists(path("content0-2-outside/Receipts/keep")));
    EXPECT_TRUE(QFile::exists(path("content1-2-outside/Receipts/keep")));
    EXPECT_TRUE(QFile::exists(path("content0-3-outside/fsevents/keep")));
    EXPECT_TRUE(QFile::exists(path("content1-3-outside/fsevents/keep")));
}
