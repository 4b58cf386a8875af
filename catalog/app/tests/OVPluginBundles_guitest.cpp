/*
 * Runs real plug-in bundles, built beforehand, through the factory and the registry. Each test
 * installs copies into a temporary plug-in folder, then either loads one file with
 * OVPluginFactory::initFromFile or lets the registry load its folders on its own threads. The
 * outcome is read from the returned list, from properties the test bundles set on their plug-ins,
 * from stderr and from the log. The tests need root, since ownership and modes decide whether a
 * library is loaded.
 */
#include "catalog/app/OVPluginFactory.h"
#include "catalog/app/OVPluginRegistry.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/FileSystem.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "support/ZUNOHardwareIdentification.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include "PluginTestKit.h"

#include <QDirIterator>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ovane;
using zuno::platform::NotificationCenter;
using zuno::testing::idsOf;
using zuno::testing::stderrOf;

namespace {

const QString builtBundles = QStringLiteral(ZUNO_OVANE_BUNDLES);
// The refusal expected for a library of another owner spells this id out as 65534, so the constant
// and that text must agree.
constexpr uint nobody = zuno::testing::UnprivilegedId;

// Gives every item of the tree the owner, folders dirMode and files fileMode.
void setTree(const QString &path, uint owner, mode_t dirMode, mode_t fileMode)
{
    // Hidden is asked for so that dot files get the owner and mode too.
    QDirIterator items(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    // The iterator gives only what lies beneath path, so path itself is put in first. The list is
    // complete before the first change, so no mode is altered during the walk.
    QStringList all{path};
    while (items.hasNext())
        all << items.next();
    for (const QString &item : all) {
        const QByteArray name = QFile::encodeName(item);
        // lchown changes a link itself, not the file it points to.
        EXPECT_EQ(::lchown(name.constData(), owner, owner), 0) << name.constData();
        EXPECT_EQ(::chmod(name.constData(), QFileInfo(item).isDir() ? dirMode : fileMode), 0)
            << name.constData();
    }
}

// The library carries the bundle's name without its last suffix: "/p/Visible.ovplugin" gives
// "/p/Visible.ovplugin/Contents/Linux/Visible.so".
QString libraryOf(const QString &bundle)
{
    return bundle + QStringLiteral("/Contents/Linux/") + QFileInfo(bundle).completeBaseName() +
           QStringLiteral(".so");
}

// Bundles copied from the build tree into a temporary root, owned by root with folders 0755
// and files 0644, as an administrator installs them.
class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("bundles are loaded only from folders that root alone can change");
        // A fatal failure in SetUp keeps the test body from running, so missing bundles are
        // reported once and not as a row of load errors.
        ASSERT_TRUE(QFileInfo(builtBundles).isDir()) << "build ovane_test_bundles";
    }

    // Copies the built bundle name (a test bundle unless it is the example) into folder.
    QString install(const QString &name, const QString &folder)
    {
        const QString built =
            name == QLatin1String("MachineInfo")
                ? builtBundles + QStringLiteral("/MachineInfo.ovplugin")
                : builtBundles + QStringLiteral("/tests/") + name + QStringLiteral(".ovplugin");
        const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".ovplugin");
        QDir().mkpath(folder);
        // Not fatal, because googletest's ASSERT macros cannot be used in a function that returns
        // a value; the path comes back even when the copy failed.
        EXPECT_TRUE(zuno::platform::copyItemTree(built, bundle)) << name.toStdString();
        // Only the bundle's own tree is set here; the folder around it keeps the owner and mode it
        // had.
        setTree(bundle, 0, 0755, 0644);
        return bundle;
    }
    QString systemFolder() const { return OVPluginRegistry::pluginFolders().at(0); }
    OVPluginRegistry &registry() { return services.registry; }

    // Declared before services, so the temporary root is made first and outlives the registry.
    zuno::testing::PluginRoot folders;
    zuno::testing::RegistryServices services;
};

} // namespace

TEST_F(BundleTest, BundlesLoadOnLoaderThreadsAndAnswerOnTheMainThread)
{
    for (const char *name : {"Visible", "Hidden", "HiddenNoBackground", "Prio"})
        install(name, systemFolder());
    // The plug-ins are listed by rising priority: -5 for Prio, -2 for this one and 20 for Visible.
    // The value -2 therefore puts the web plug-in between the two bundles, whichever loader
    // finishes first.
    registry().setPluginPriority(ZUNO_OVANE_PLUGIN_ID, "-2");
    registry().addPlugin(zuno::testing::webPlugin(ZUNO_OVANE_PLUGIN_ID, "Catalog"));

    registry().loadPlugins();
    // Loading can go on after loadPlugins has returned, so the lists are compared only once
    // isLoading is false.
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !registry().isLoading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(idsOf(registry().plugins()), (QStringList{"com.zunosoftware.test.prio", ZUNO_OVANE_PLUGIN_ID,
                                                        "com.zunosoftware.test.visible"}));
    EXPECT_EQ(idsOf(registry().backgroundedPlugins()), QStringList{"com.zunosoftware.test.hidden"})
        << "the hidden one without backgrounding is dropped";
    EXPECT_EQ(registry().pluginPriorityDictionary().value("com.zunosoftware.test.visible"), "20");
    EXPECT_EQ(registry().pluginPriorityDictionary().value("com.zunosoftware.test.prio"), "-5");
    EXPECT_TRUE(folders.log().contains("Adding Plugin: Visible"));

    // Visible has the highest number, 20, and so is last.
    const auto visible = registry().plugins().last();
    EXPECT_TRUE(visible->property("createdOnMainThread").toBool());
    ASSERT_NE(visible->view(), nullptr);
    EXPECT_TRUE(visible->property("viewMadeOnMainThread").toBool());
    // Visible lies in the same system folder as the RootAccess bundle of a later test, which does
    // get the access; the place alone is not enough.
    EXPECT_FALSE(visible->property("rootAccessGiven").toBool());

    // The hidden bundle shows itself again: appended at the end.
    zuno::testing::ScopedEnvironment shows;
    shows.set("OVANE_TEST_HIDDEN_SHOWS", "1");
    // No wait follows, so the registry must have moved the plug-in by the time post returns. It
    // lands behind Visible and leaves the backgrounded list empty.
    NotificationCenter::defaultCenter().post(ReloadPluginNotification);
    EXPECT_EQ(idsOf(registry().plugins()).last(), "com.zunosoftware.test.hidden");
    EXPECT_TRUE(registry().backgroundedPlugins().isEmpty());
}

TEST_F(BundleTest, BundlesThatFailGiveNothingAndSayWhy)
{
    struct Case {
        const char *bundle;
        // Expected on stderr, with %1 for the bundle's path; a null string means that no "Unable
        // to load plugin file" may appear there.
        QString trace;
        // Expected in the log file; null skips that check.
        const char *log;
    };
    const QList<Case> cases = {
        {"Throws", QStringLiteral("Plugin at %1 failed with \"broken title\""), nullptr},
        {"NonConforming", QString(), "Warning: Plugin does not conform to \"OVPluginProtocol\""},
        {"OtherInterface",
         QStringLiteral("Unable to load plugin file %1 as a bundle: the plug-in implements "
                        "\"com.zunosoftware.ovane.OVPluginBundleFactory/0.9\""),
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bundle);
        const QString bundle = install(c.bundle, systemFolder());
        std::optional<OVPluginFactory::PluginList> plugins;
        const QString written = stderrOf([&] { plugins = OVPluginFactory::initFromFile(bundle); });
        // The optional itself must be empty; an empty list would count as a success.
        EXPECT_FALSE(plugins);
        if (!c.trace.isNull()) {
            EXPECT_TRUE(written.contains(c.trace.arg(bundle))) << written.toStdString();
        } else {
            EXPECT_FALSE(written.contains("Unable to load plugin file")) << written.toStdString();
        }
        if (c.log) {
            EXPECT_TRUE(folders.log().contains(c.log));
        }
    }
}

TEST_F(BundleTest, OnlyBundlesOutsideTheHomeFolderGetTheController)
{
    // The same bundle is installed twice, both times owned by root, so only the folder can make
    // the difference.
    const QString system = install("RootAccess", systemFolder());
    const QString home = install("RootAccess", folders.home() + QStringLiteral("/Plug-ins"));
    const auto fromSystem = OVPluginFactory::initFromFile(system);
    const auto fromHome = OVPluginFactory::initFromFile(home);
    ASSERT_TRUE(fromSystem && fromHome);
    EXPECT_TRUE(fromSystem->at(0)->property("rootAccessGiven").toBool());
    EXPECT_FALSE(fromHome->at(0)->property("rootAccessGiven").toBool());
}

TEST_F(BundleTest, OnlyLibrariesThatRootAloneCanChangeAreLoaded)
{
    struct Case {
        const char *what;
        // An ASSERT that fails in here leaves only this function; the case then goes on and its
        // load is still checked.
        std::function<void(const QString &bundle)> change;
        std::function<QString(const QString &bundle)> refusal; // null: loads
    };
    const auto library = [](const QString &bundle) { return QFile::encodeName(libraryOf(bundle)); };
    const QList<Case> cases = {
        {"root-owned, folders 0755 and library 0644", [](const QString &) {}, nullptr},
        {"a library of another owner",
         [&](const QString &bundle) { ASSERT_EQ(::chown(library(bundle).constData(), nobody, nobody), 0); },
         [](const QString &bundle) {
             return QStringLiteral("%1 belongs to the user with id 65534").arg(libraryOf(bundle));
         }},
        {"a group-writable library",
         [&](const QString &bundle) { ASSERT_EQ(::chmod(library(bundle).constData(), 0664), 0); },
         [](const QString &bundle) {
             return QStringLiteral("%1 can be written by others than its owner (mode 0664)")
                 .arg(libraryOf(bundle));
         }},
        {"a world-writable plug-in folder",
         [](const QString &bundle) {
             // The bundle itself stays as installed and the refusal names the folder around it, so
             // the check has to reach above the bundle.
             ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(bundle).path()).constData(), 0777), 0);
         },
         [](const QString &bundle) {
             return QStringLiteral("%1 can be written by others than its owner (mode 0777)")
                 .arg(QFileInfo(bundle).path());
         }},
        {"a link in place of the library",
         [&](const QString &bundle) {
             // The moved library keeps its root owner and mode 0644, so the link is the only thing
             // left to refuse.
             const QString moved = QFileInfo(bundle).path() + QStringLiteral("/elsewhere.so");
             ASSERT_TRUE(QFile::rename(libraryOf(bundle), moved));
             ASSERT_TRUE(QFile::link(moved, libraryOf(bundle)));
         },
         [](const QString &bundle) {
             return QStringLiteral("%1 is a symbolic link").arg(libraryOf(bundle));
         }},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, because some changes reach beyond the bundle, such
        // as the 0777 folder and the moved library.
        const QString bundle = install("Visible", systemFolder() + QStringLiteral("case%1").arg(++number));
        c.change(bundle);
        std::optional<OVPluginFactory::PluginList> plugins;
        const QString written = stderrOf([&] { plugins = OVPluginFactory::initFromFile(bundle); });
        // An empty std::function tests false, so a case without a refusal must load.
        EXPECT_EQ(bool(plugins), !c.refusal);
        if (c.refusal) {
            // The refusal is worked out from the path after the change. Both texts go into one arg
            // call, so a percent sign in the path is not taken for a place marker.
            EXPECT_TRUE(written.contains(
                QStringLiteral("Unable to load plugin file %1 as a bundle: the library may not "
                               "be loaded: %2")
                    .arg(bundle, c.refusal(bundle))))
                << written.toStdString();
        }
    }

    // In the user's own home folder the user may own the bundle.
    ASSERT_EQ(::chmod(QFile::encodeName(folders.root.path()).constData(), 0755), 0);
    // install gives the bundle to root, so setTree must follow it to hand the whole home folder to
    // the user. The chmod before lets that user pass through the temporary root.
    const QString own = install("Visible", folders.home() + QStringLiteral("/Plug-ins"));
    setTree(folders.home(), nobody, 0755, 0644);
    // The answer comes back as a number: 0 when the bundle loaded, 1 when it did not.
    const int loaded =
        zuno::testing::runAsUser(nobody, nobody, [&] { return OVPluginFactory::initFromFile(own) ? 0 : 1; });
    EXPECT_EQ(loaded, 0);
}

TEST_F(BundleTest, APluginAddingAPluginOnTheMainThreadWhileLoadersPostDoesNotDeadlock)
{
    // Like the sidebar, an observer that waits for the main thread at every change.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        PluginsChangedNotification, nullptr,
        [](const auto &) { zuno::platform::RunLoop::runOnMainThreadAndWait([] {}); });
    // From here on, a loader that posts a change is held until the main thread runs the observer's
    // empty call, so the main thread must not wait for anything that loader holds.
    install("AddsPlugin", systemFolder());
    install("Visible", systemFolder());
    for (int i = 0; i < 10; ++i)
        folders.root.writeFile(QStringLiteral("var/lib/zuno/Ovane/Plug-ins/%1.xml").arg(i),
                               QStringLiteral("<p><plugin><title>%1</title></plugin></p>").arg(i).toUtf8());
    registry().loadPlugins();
    // Thirteen are ten XML files, the two bundles and the plug-in that AddsPlugin adds.
    const bool allListed =
        zuno::testing::waitUntil([&] { return !registry().isLoading() && registry().plugins().size() == 13; },
                                 std::chrono::seconds(20));
    // Removed before the assertion, which may leave the test, so that the observer does not stay
    // in the process-wide centre for later tests.
    NotificationCenter::defaultCenter().removeObserver(token);
    ASSERT_TRUE(allListed) << idsOf(registry().plugins()).join(", ").toStdString();
    EXPECT_TRUE(idsOf(registry().plugins()).contains("com.zunosoftware.test.added"));
}

TEST_F(BundleTest, TheExampleBundleShowsThisComputer)
{
    const auto plugins = OVPluginFactory::initFromFile(install("MachineInfo", systemFolder()));
    ASSERT_TRUE(plugins);
    const auto plugin = plugins->at(0);
    EXPECT_EQ(plugin->title(), "This Computer");
    QWidget *pane = plugin->view();
    ASSERT_NE(pane, nullptr);
    pane->show();
    const auto *uuid = pane->findChild<QLabel *>("hardwareUUID");
    const auto *version = pane->findChild<QLabel *>("osVersion");
    ASSERT_TRUE(uuid && version);
    // The expected value is read from the same machine at run time; the system version differs
    // between machines, so it is only required not to be empty.
    EXPECT_EQ(uuid->text(), zuno::support::ZUNOHardwareIdentification::getHardwareUUID());
    EXPECT_FALSE(version->text().isEmpty());
    EXPECT_FALSE(pane->grab().isNull());
}
