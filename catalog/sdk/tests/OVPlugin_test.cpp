/*
 * Tests how plug-ins are made, either from a property-list style dictionary or from a bundle's
 * principal class, and what they then do with addresses, priorities, error pages and threads. The
 * fixture points the home and runtime folders into a temporary root and stands in for the
 * application's services and for the address opener, so a test acts through OVPlugin and then
 * reads what reached those doubles or the log. The bundle tests add a stub principal class that
 * records the controller it is handed. The tests at the end need no fixture: they cover thread
 * ownership, the plain plug-in's optional operations and the pure decision that shows or hides the
 * address bar.
 */
#include "catalog/sdk/OVBundle.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVWebView.h"
#include "core/ZUNOLogger.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ZUNOException.h"
#include "testing/FakeUrlOpener.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <gtest/gtest.h>
#include <pwd.h>
#include <thread>

using namespace ovane;
using zuno::testing::FakeAppServices;
using zuno::testing::FakeUrlOpener;

namespace {

// Encodes a small image of one colour in memory. PNG is lossless, so a test can compare a decoded
// pixel with the colour exactly.
QByteArray pngData(QColor colour)
{
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    // The buffer writes straight into data, and it must be open before the image can be saved to
    // it.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A temporary root that is also the home folder and the runtime folder, with the
// application's services, a fresh log and an opener double.
class PluginTest : public zuno::testing::TempRootTest {
protected:
    // The members are already built when this body runs. Both variables are set before the logger
    // is reset, so the fresh log starts with the temporary folders in place.
    PluginTest()
    {
        QDir().mkpath(home);
        environment.set("HOME", QFile::encodeName(home));
        const QString runtime = root.makePath(QStringLiteral("run/user/"));
        QDir().mkpath(runtime);
        // The XDG rules want a runtime folder that its owner alone can enter (mode 0700), while
        // mkpath leaves the mode to the process's umask.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        AppServices::resetLogger();
    }
    // Members and the base class are destroyed after this body, so the logger is reset while the
    // temporary root and the changed environment still exist.
    ~PluginTest() override { AppServices::resetLogger(); }

    QByteArray log() const
    {
        return zuno::testing::readFile(zuno::platform::mapPath(zuno::core::personalZunoLogLocation));
    }

    // Built from the base class's root, which exists before any member here. This is only the
    // path; the constructor makes the folder.
    const QString home = root.makePath(QStringLiteral("home"));
    zuno::testing::ScopedEnvironment environment;
    FakeAppServices services;
    FakeUrlOpener opener;
};

TEST(OVPluginAddress, PlugInFileAddressesAreEscapedAndCompleted)
{
    struct Case {
        const char *given;
        const char *expected;
    };
    const Case cases[] = {
        {"www.example.com/a b", "http://www.example.com/a%20b"},
        {"http://example.com/caf\u00e9", "http://example.com/caf%C3%A9"},
        {"http://example.com/a%20b/c d", "http://example.com/a%20b/c%20d"},
        {"http://example.com/page#section 2", "http://example.com/page#section%202"},
        {"https://example.com/x?q=a&b=c,d", "https://example.com/x?q=a&b=c,d"},
        {"example.com/<tag>", "http://example.com/%3Ctag%3E"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(OVPlugin::urlStringForWebViewFromPlistURLString(QString::fromUtf8(c.given)),
                  QString::fromUtf8(c.expected))
            << c.given;
    }
}

TEST_F(PluginTest, PluginFromAFullDictionary)
{
    const QVariantMap dictionary = {
        {"url", "intranet.example.com/a b"},
        {"title", "Intranet"},
        {"subtitle", "Company pages"},
        {"image", pngData(Qt::red)},
        {"id", "com.example.Intranet"},
        {"openInBrowserAutomatically", "YES"},
        {"priority", "5"},
    };
    // The switch and the priority are given as strings, as a property list may hold them: "YES"
    // must read as true, while "5" is passed on as the string it was.
    const std::shared_ptr<OVPlugin> plugin = OVPlugin::initWithDictionary(dictionary);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->url(), "http://intranet.example.com/a%20b");
    EXPECT_EQ(plugin->title(), "Intranet");
    EXPECT_EQ(plugin->subtitle(), "Company pages");
    EXPECT_EQ(plugin->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(plugin->pluginID(), "com.example.Intranet");
    EXPECT_TRUE(plugin->openInBrowserAutomatically());
    // The dictionary has no entry for the toolbar, so this checks the default.
    EXPECT_TRUE(plugin->showToolbar());
    EXPECT_TRUE(plugin->isURLPlugin());
    // Comparing the whole map also shows that nothing was recorded under another identifier.
    EXPECT_EQ(services.priorities, (QVariantMap{{"com.example.Intranet", "5"}}));
}

TEST_F(PluginTest, PluginFromAPartialDictionary)
{
    // No title, subtitle or image: no plug-in, whatever else the file gives.
    EXPECT_EQ(OVPlugin::initWithDictionary({{"url", "http://x.example"}, {"id", "x"}}), nullptr);

    // Any one of the three is enough; unset values stay unset.
    const auto subtitleOnly = OVPlugin::initWithDictionary({{"subtitle", "Only"}});
    ASSERT_NE(subtitleOnly, nullptr);
    // Null, not merely empty: toDictionary must be able to tell an unset title from one that was
    // set.
    EXPECT_TRUE(subtitleOnly->title().isNull());
    EXPECT_FALSE(subtitleOnly->isURLPlugin());
    EXPECT_FALSE(subtitleOnly->openInBrowserAutomatically());

    // Image data that is no image falls back to the image path, "~" being the home folder.
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    ASSERT_TRUE(icon.save(home + QStringLiteral("/icon.png")));
    const auto fromPath =
        OVPlugin::initWithDictionary({{"image", QByteArray("junk")}, {"imagepath", "~/icon.png"}});
    ASSERT_NE(fromPath, nullptr);
    // The "junk" bytes decode to no image, so a blue pixel can only come from the file in the home
    // folder.
    EXPECT_EQ(fromPath->image().pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(PluginTest, APriorityWithoutAnIdRejectsTheFile)
{
    // A priority is recorded under the plug-in's identifier, so without one there is no key for
    // it. The title alone would have been enough for a plug-in, which leaves the priority as the
    // cause of the exception.
    EXPECT_THROW(OVPlugin::initWithDictionary({{"title", "T"}, {"priority", "1"}}), zuno::ZUNOException);
    EXPECT_TRUE(services.priorities.isEmpty());
}

TEST_F(PluginTest, IdentityIgnoresCaseAndNeedsAnIdentifier)
{
    const auto lower = OVPlugin::initWithDictionary({{"title", "a"}, {"id", "com.example.plugin"}});
    const auto upper = OVPlugin::initWithDictionary({{"title", "b"}, {"id", "COM.Example.Plugin"}});
    const auto other = OVPlugin::initWithDictionary({{"title", "c"}, {"id", "com.example.other"}});
    const auto anonymous = OVPlugin::initWithDictionary({{"title", "d"}});
    EXPECT_TRUE(lower->sameIdentityAs(*upper));
    EXPECT_TRUE(upper->sameIdentityAs(*lower));
    EXPECT_FALSE(lower->sameIdentityAs(*other));
    // Without an identifier a plug-in does not match even itself, so this comparison cannot stand
    // in for a test of whether two handles refer to the same object.
    EXPECT_FALSE(anonymous->sameIdentityAs(*anonymous));
    EXPECT_FALSE(anonymous->sameIdentityAs(*lower));
    EXPECT_FALSE(lower->sameIdentityAs(*anonymous));
}

TEST_F(PluginTest, ToDictionaryHoldsEverySetValue)
{
    const auto full = OVPlugin::initWithDictionary(
        {{"title", "T"}, {"subtitle", "S"}, {"url", "http://x.example/"}, {"image", pngData(Qt::green)}});
    const QVariantMap dictionary = full->toDictionary();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical whatever order the
    // values were set in.
    EXPECT_EQ(dictionary.keys(), (QStringList{"image", "subtitle", "title", "url"}));
    const QByteArray tiff = dictionary.value("image").toByteArray();
    // TIFF data starts with "II" in little-endian and "MM" in big-endian byte order, and either is
    // accepted. The image went in as PNG, so this also shows that it is encoded anew.
    EXPECT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM")) << "not TIFF data";
    EXPECT_EQ(QImage::fromData(tiff, "TIFF").pixelColor(0, 0), QColor(Qt::green));

    // An unset title leaves out the title only.
    const auto partial = OVPlugin::initWithDictionary({{"subtitle", "S"}, {"url", "http://x.example/"}});
    EXPECT_EQ(partial->toDictionary(), (QVariantMap{{"subtitle", "S"}, {"url", "http://x.example/"}}));
}

TEST_F(PluginTest, ErrorPageIsTheTemplateWithSafeTexts)
{
    // The five markup characters become named entities and characters beyond ASCII become
    // hexadecimal references, one for each code point. The emoji takes two UTF-16 units in a
    // QString but must give the single reference &#x1F600;, not two surrogate halves.
    EXPECT_EQ(
        OVPlugin::encodedStringForDisplayInHTML(QStringLiteral("<a href=\"x\">&'</a> caf\u00e9 \U0001F600")),
        "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt; caf&#xE9; &#x1F600;");

    const QString url = OVPlugin::createErrorPageWithHeading(QStringLiteral("Ovane <Problem>"),
                                                             QStringLiteral("Caf\u00e9 \"closed\""));
    // The call returns the address of the page it wrote, ready to load, while errorPageName gives
    // the plain file path.
    EXPECT_EQ(url, QUrl::fromLocalFile(OVPlugin::errorPageName()).toString());
    EXPECT_TRUE(OVPlugin::errorPageName().startsWith(root.path())) << OVPlugin::errorPageName().toStdString();
    EXPECT_TRUE(OVPlugin::errorPageName().endsWith("/OVErrorPage.html"));
    // The page is compared as a whole, so a change to the template's markup or style has to be
    // repeated here. The heading appears twice, as title and as h1, and must be escaped in both
    // places.
    EXPECT_EQ(
        QString::fromUtf8(zuno::testing::readFile(OVPlugin::errorPageName())),
        "<html><head><title>Ovane &lt;Problem&gt;</title><style>body{font-family:-webkit-system-font;"
        "background-color:#F4F4F4;color:rgb(133, 133, 133);}div{margin:250px auto;text-align: center;"
        "min-width: 320px;max-width:580px;width:50%}h1{font-size: 28px;line-height: 34px;margin: 0 auto;}"
        "p{font-size: 13px;line-height: 18px;padding: 0px 24px;overflow-wrap: anywhere;}"
        "</style></head><body><div>"
        "<h1>Ovane &lt;Problem&gt;</h1><p>Caf&#xE9; &quot;closed&quot;</p></div></body></html>");
}

TEST_F(PluginTest, OnlyWebAndMailAddressesLeaveForTheBrowser)
{
    const char *allowed[] = {"http://a.example/", "https://a.example/x", "mailto:help@a.example"};
    const char *refused[] = {"file:///etc/passwd", "ftp://a.example/", "javascript:alert(1)",
                             "ovane://x?entity=app", "smb://server/share"};
    for (const char *address : allowed)
        EXPECT_TRUE(OVPlugin::openInDefaultBrowser(QUrl(address))) << address;
    for (const char *address : refused)
        EXPECT_FALSE(OVPlugin::openInDefaultBrowser(QUrl(address))) << address;
    QList<QUrl> expected;
    for (const char *address : allowed)
        expected << QUrl(address);
    // The opener's list must equal the allowed addresses in order, which also proves that no
    // refused address reached it.
    EXPECT_EQ(opener.opened(), expected);
    EXPECT_TRUE(log().contains("Refusing to open \"file:///etc/passwd\""));
}

// A bundle's principal class: hidden from the sidebar but kept in the background, and
// interested in the application controller.
class StubBundlePlugin : public OVPluginProtocol {
public:
    // The resource path is kept and later returned as the subtitle, which lets a test see that the
    // factory was given the right bundle.
    explicit StubBundlePlugin(const OVBundle &bundle) : m_resources(bundle.resourcePath()) {}
    // These flags say which optional operations the class answers, not what the answer is:
    // ShouldDisplay is set here although shouldDisplay() returns false.
    Capabilities capabilities() const override { return ShouldDisplay | SupportsBackgrounding | RootAccess; }
    QWidget *view() const override { return nullptr; }
    QImage image() const override { return {}; }
    QString title() const override { return QStringLiteral("Stub"); }
    QString subtitle() const override { return m_resources; }
    QString url() const override { return {}; }
    QString pluginID() const override { return QStringLiteral("com.example.stub"); }
    void viewWillAppear() override {}
    void viewDidAppear() override {}
    bool shouldDisplay() const override { return false; }
    bool supportsBackgrounding() const override { return true; }
    // Keeps a plain pointer without owning it. The fixture's services outlive the plug-ins, which
    // are locals of the tests.
    void rootAccessObject(AppServices *controller) override { this->controller = controller; }

    // Stays null unless rootAccessObject is called, so the tests read it to learn whether the
    // bundle was given the application controller.
    AppServices *controller = nullptr;

private:
    QString m_resources;
};

// Only the declared conformance changes with the argument. The factory makes the same working
// class either way, so the tests can separate what a class declares from what it can do.
OVPrincipalClass stubClass(bool conforms = true)
{
    return {QStringLiteral("StubBundlePlugin"), conforms, [](const OVBundle &bundle) {
                return std::static_pointer_cast<OVPluginProtocol>(makePlugin<StubBundlePlugin>(bundle));
            }};
}

class BundlePluginTest : public PluginTest {
protected:
    // A bundle folder at path, with a "DeploymentInfo.plist" when priority is valid.
    OVBundle bundleAt(const QString &path, const QVariant &priority,
                      std::optional<OVPrincipalClass> principal)
    {
        // The principal class is handed over as a value, so the folder needs no executable code,
        // only the layout and, where wanted, the property list.
        QDir().mkpath(path + QStringLiteral("/Contents/Resources"));
        if (priority.isValid())
            zuno::platform::writePropertyList(path + QStringLiteral("/Contents/DeploymentInfo.plist"),
                                              QVariantMap{{"priority", priority}});
        return OVBundle(path, std::move(principal));
    }
};

TEST_F(BundlePluginTest, ABundleOutsideTheHomeFolderGetsTheControllerAndItsPriority)
{
    const OVBundle bundle = bundleAt(root.makePath("Library/Plug-ins/Stub.bundle"), "7", stubClass());
    // The cast gives null both when no plug-in was made and when it is of another class, so the
    // assertion below covers both.
    const auto plugin = std::dynamic_pointer_cast<StubBundlePlugin>(OVPlugin::initWithBundle(bundle));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->subtitle(), bundle.resourcePath());
    EXPECT_EQ(plugin->controller, &services);
    EXPECT_EQ(services.priorities, (QVariantMap{{"com.example.stub", "7"}}));
    EXPECT_FALSE(log().contains("Warning: Plugin does not conform"));

    // The optional operations it implements answer as it says; others are not implemented.
    EXPECT_TRUE(plugin->implements(OVPluginProtocol::ShouldDisplay));
    EXPECT_FALSE(plugin->shouldDisplay());
    EXPECT_TRUE(plugin->implements(OVPluginProtocol::SupportsBackgrounding));
    EXPECT_FALSE(plugin->implements(OVPluginProtocol::ContextMenu));
    EXPECT_EQ(plugin->menuForRightClickWithEvent(nullptr), nullptr);
    EXPECT_FALSE(plugin->implements(OVPluginProtocol::IsInstallerQueue));
}

TEST_F(BundlePluginTest, ABundleInTheHomeFolderGetsNoControllerAndTheDefaultPriority)
{
    // An invalid QVariant means that no property list is written, so the "20" expected below is
    // the default and not a value read from the bundle.
    const OVBundle bundle = bundleAt(home + "/Plug-ins/Stub.bundle", QVariant(), stubClass());
    const auto plugin = std::dynamic_pointer_cast<StubBundlePlugin>(OVPlugin::initWithBundle(bundle));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->controller, nullptr);
    EXPECT_EQ(services.priorities, (QVariantMap{{"com.example.stub", "20"}}));
}

// Run elevated (root acting for another user), the home folder is that user's, from the user
// database, whatever HOME says: a bundle there gets no hold on the application, and one in the
// folder HOME names is not in the home folder.
TEST_F(BundlePluginTest, ElevatedTheHomeFolderIsTheUsersNotHOME)
{
    ZUNO_SKIP_UNLESS_ROOT("acting for another user");
    // The folder comes from the user database, the same source the elevated code is expected to
    // use, and is looked up before the switch of user.
    const QString usersHome = QFile::decodeName(::getpwuid(zuno::testing::UnprivilegedId)->pw_dir);
    // Built directly and not through bundleAt, so the test writes nothing into a real user's home
    // folder.
    const OVBundle inUsersHome(usersHome + "/Plug-ins/Stub.bundle", stubClass());
    const OVBundle inHOME = bundleAt(home + "/Plug-ins/Stub.bundle", QVariant(), stubClass());
    // The body reports by return value and the expectation stays outside: 0 is success, and 1 and
    // 2 tell which of the two bundles got the wrong treatment.
    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [&] {
        const auto controllerFor = [](const OVBundle &bundle) -> AppServices * {
            const auto plugin = std::dynamic_pointer_cast<StubBundlePlugin>(OVPlugin::initWithBundle(bundle));
            return plugin ? plugin->controller : nullptr;
        };
        if (controllerFor(inUsersHome) != nullptr)
            return 1;
        return controllerFor(inHOME) == &services ? 0 : 2;
    });
    EXPECT_EQ(result, 0)
        << "1: a bundle in the user's home got the controller, 2: one in HOME's folder did not";
}

TEST_F(BundlePluginTest, PrincipalClassesThatDoNotServe)
{
    const QString path = root.makePath("Library/Plug-ins/Other.bundle");
    // One that does not declare the protocol is still used, after a warning.
    EXPECT_NE(OVPlugin::initWithBundle(bundleAt(path, QVariant(), stubClass(false))), nullptr);
    EXPECT_TRUE(log().contains("Warning: Plugin does not conform to \"OVPluginProtocol\""));
    // No principal class, or one that makes nothing: no plug-in, no priority.
    services.priorities.clear();
    // The non-conforming class above did make a plug-in and may have recorded a priority. The map
    // was emptied after it, so the check at the end speaks only for the two bundles that yield
    // nothing.
    EXPECT_EQ(OVPlugin::initWithBundle(bundleAt(path, QVariant(), std::nullopt)), nullptr);
    EXPECT_EQ(OVPlugin::initWithBundle(bundleAt(
                  path, QVariant(),
                  OVPrincipalClass{"Empty", true,
                                   [](const OVBundle &) { return std::shared_ptr<OVPluginProtocol>(); }})),
              nullptr);
    EXPECT_TRUE(services.priorities.isEmpty());
}

TEST(OVPluginModel, APluginMadeOnALoaderThreadLivesAndDiesOnTheMainThread)
{
    std::shared_ptr<OVPlugin> plugin;
    // The join ends the loader thread before the handle is read, so the two threads never touch it
    // at the same time.
    std::thread([&] { plugin = OVPlugin::initWithDictionary({{"title", "Loaded"}}); }).join();
    ASSERT_NE(plugin, nullptr);
    // A QObject belongs to the thread that creates it unless it is moved, so without such a move
    // this would name the finished loader thread, whose events nobody handles any more.
    EXPECT_EQ(plugin->thread(), QCoreApplication::instance()->thread());

    // The last handle let go on another thread: the plug-in goes on the main thread.
    QPointer<OVPlugin> watched = plugin.get();
    // The handle is moved into the lambda, which leaves the other thread holding the last
    // reference. After the join that reference is certainly gone.
    std::thread([held = std::move(plugin)]() mutable { held.reset(); }).join();
    // Still alive at this point, because the deletion has to wait for the main thread, which is
    // busy here. The QPointer turns null by itself once the object is destroyed, and the wait
    // below gives that time to happen.
    EXPECT_FALSE(watched.isNull());
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return watched.isNull(); }));
}

TEST(OVPluginModel, ThePlainPluginsOptionalOperations)
{
    OVPlugin plugin;
    EXPECT_TRUE(plugin.implements(OVPluginProtocol::ContextMenu));
    EXPECT_TRUE(plugin.implements(OVPluginProtocol::IsInstallerQueue));
    // The operation is implemented and its answer is no, which differs from ShouldDisplay below,
    // which the plain plug-in does not implement at all.
    EXPECT_FALSE(plugin.isInstallerQueue());
    EXPECT_FALSE(plugin.implements(OVPluginProtocol::ShouldDisplay));
    EXPECT_FALSE(plugin.implements(OVPluginProtocol::SearchText));
    // Without an address there is no menu and nothing to open.
    EXPECT_EQ(plugin.menuForRightClickWithEvent(nullptr), nullptr);
    EXPECT_FALSE(plugin.isURLPlugin());
}

TEST(OVWebViewHover, TheBarFollowsThePointerNearTheTopOfTheContentArea)
{
    using D = OVWebView::HoverDecision;
    // The top edge is at y = 60, so the limits fall at 65 and 110. A pointer at 64.9 is 4.9 points
    // down and shows the bar, 65 leaves it as it is, and 110 is 50 points down and hides it. At y
    // = 30 the distance is -30, which still counts as near the top.
    const QRectF area(200, 60, 600, 400); // the content area, in window coordinates
    struct Case {
        QPointF pointer;
        bool loading;
        bool enabled;
        D expected;
    };
    // Loading and the switch outrank the position: both are tried at a height that would otherwise
    // show the bar and at one that would hide it, and the answer is Keep each time. The pointer
    // must also be strictly right of x = 200.
    const Case cases[] = {
        {{300, 60}, false, true, D::Show},   // at the top edge
        {{300, 64.9}, false, true, D::Show}, // just within 5 points
        {{300, 65}, false, true, D::Keep},   // 5 points down: unchanged
        {{300, 109.9}, false, true, D::Keep},
        {{300, 110}, false, true, D::Hide}, // 50 points down
        {{300, 400}, false, true, D::Hide},
        {{200, 61}, false, true, D::Keep}, // on the area's left edge, not right of it
        {{150, 61}, false, true, D::Keep},
        {{300, 30}, false, true, D::Show},  // above the area (over the window's top)
        {{300, 61}, true, true, D::Keep},   // loading
        {{300, 200}, true, true, D::Keep},  // loading
        {{300, 61}, false, false, D::Keep}, // switched off
        {{300, 200}, false, false, D::Keep},
    };
    for (const Case &c : cases) {
        // Compared as int so that a failure prints readable numbers for the two decisions.
        EXPECT_EQ(int(OVWebView::hoverDecision(c.pointer, area, c.loading, c.enabled)), int(c.expected))
            << "pointer " << c.pointer.x() << "," << c.pointer.y() << " loading " << c.loading << " enabled "
            << c.enabled;
    }
}

} // namespace
