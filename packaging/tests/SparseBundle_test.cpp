// Sparse images against the real hdiutil stand-in: made, attached without mounting and
// detached, as another user (the backing file stands for the device) and as root (a loop
// device over the backing file).

#include "packaging/ZUNOSparseImage.h"
#include "packaging/tests/PackagingTest.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::packaging::tests;

namespace {

class SparseBundleTest : public PackagingTest {
protected:
    QString backingFile() const { return path("images") + "/Windows.sparsebundle/data.img"; }

    // The file a loop device reads, from sysfs.
    static QString loopBackingFile(const QString &device)
    {
        return QString::fromUtf8(
            readAll("/sys/block/" + QFileInfo(device).fileName() + "/loop/backing_file").trimmed());
    }
};

} // namespace

TEST_F(SparseBundleTest, AnotherUserGetsTheBackingFileAsTheDevice)
{
    ZUNO_SKIP_UNLESS_ROOT("dropping to another user");
    const QString folder = path("images");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &open : {root.path(), folder})
        ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString backing = backingFile();
    const zuno::testing::ProgramsForOtherUsers programs({ZUNO_BUILD_LIBEXEC_DIR "/hdiutil"});
    if (!programs.failure().isEmpty())
        GTEST_SKIP() << programs.failure().toStdString();

    const int status = zuno::testing::runUnprivileged([&] {
        programs.setEnvironment();
        ZUNOSparseImage image(folder, "Windows");
        if (!image.createImageWithSize(2048))
            return 1;
        if (QFileInfo(backing).size() != 2048 * 1024 ||
            !QFileInfo::exists(folder + "/Windows.sparsebundle/Info.plist"))
            return 2;
        if (!image.attach() || image.devicePath() != backing)
            return 3;
        if (!image.detach() || image.isAttached())
            return 4;
        // A second image of the same name is refused.
        return image.createImageWithSize(2048) ? 5 : 0;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(SparseBundleTest, RootGetsALoopDeviceThatDetachReleases)
{
    ZUNO_SKIP_UNLESS_ROOT("loop devices");
    ZUNOSparseImage image(path("images"), "Windows");
    ASSERT_TRUE(image.createImageWithSize(4096)) << image.lastCommandOutput().toStdString();
    ASSERT_TRUE(image.attach()) << image.lastCommandOutput().toStdString();
    const QString device = image.devicePath();
    if (device == backingFile()) {
        image.detach();
        GTEST_SKIP() << "no free loop device";
    }
    EXPECT_TRUE(device.startsWith("/dev/loop")) << device.toStdString();
    EXPECT_EQ(loopBackingFile(device), backingFile());

    ASSERT_TRUE(image.detach()) << image.lastCommandOutput().toStdString();
    EXPECT_NE(loopBackingFile(device), backingFile());
}

TEST_F(SparseBundleTest, DetachRefusesADeviceThatIsNoBundles)
{
    const QString stray = root.writeFile("stray.img", "x");
    ZUNOSparseImage image(path("images"), "Windows");
    image.runTool("/usr/bin/hdiutil", {"detach", stray});
    EXPECT_EQ(image.lastError().code(), 1101);
    EXPECT_TRUE(QFileInfo::exists(stray));
}
