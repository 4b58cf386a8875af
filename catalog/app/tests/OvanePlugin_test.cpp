// The main catalog plug-in without a web view: its values, the addresses it loads, the
// store-page rule over the OS version and the login detection's effect on the controller.
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/FakeUrlOpener.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace ovane;

namespace {

// Builds the plug-in from client preferences and a URL builder, calls it directly, and checks what
// it returns or what it leaves in the fakes and the log. The preferences need their vrq_url before
// OvanePlugin::create is called, so SetUp fills them first. The plug-in takes its title from the
// fake services and sets the user name there. The OS version comes from static state in
// ZUNOSystemInformation, which is why a change of version ends with a reset and TearDown resets
// once more for the next test.
class MainCatalogPlugin : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        // Capitals, a port and a final slash are here on purpose: the page address keeps the
        // capitals and gets no double slash, while the subtitle is the lower-case host without the
        // port.
        preferences.setVrqPreferences(QVariantMap{{"vrq_url", "https://Catalog.Example.com:8443/"}});
        services.title = QStringLiteral("Self Service");
    }
    void TearDown() override { zuno::support::ZUNOSystemInformation::resetStaticVariables(); }

    void setProductVersion(const char *version)
    {
        root.writeFile(QStringLiteral("etc/zuno/com.zunosoftware.zuno.sw_vers.plist"),
                       QByteArray("<plist version=\"1.0\"><dict><key>ProductVersion</key><string>") +
                           version + "</string></dict></plist>");
        // The reset comes after the file is written, so that the next question about the version
        // cannot be answered from the one before.
        zuno::support::ZUNOSystemInformation::resetStaticVariables();
    }

    zuno::testing::FakeAppServices services;
    OvaneClientPreferences preferences;
};

TEST_F(MainCatalogPlugin, isMadeOnlyWithClientPreferencesAndShowsTheCatalogPage)
{
    const OvaneURLBuilder builder(preferences);
    EXPECT_EQ(OvanePlugin::create(nullptr, builder), nullptr);
    // The builder is the good one from above, so the null result comes from these preferences,
    // which never received a vrq_url.
    OvaneClientPreferences unread;
    EXPECT_EQ(OvanePlugin::create(&unread, builder), nullptr);

    const std::shared_ptr<OvanePlugin> plugin = OvanePlugin::create(&preferences, builder);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->pluginID(), ZUNO_OVANE_PLUGIN_ID);
    EXPECT_TRUE(
        plugin->url().startsWith(QStringLiteral("https://Catalog.Example.com:8443/ovane2/index.html?")))
        << plugin->url().toStdString();
    EXPECT_EQ(plugin->title(), QStringLiteral("Self Service"));
    EXPECT_EQ(plugin->subtitle(), QStringLiteral("catalog.example.com"));
    EXPECT_FALSE(plugin->showToolbar());
    EXPECT_EQ(plugin->menuForRightClickWithEvent(nullptr), nullptr);
    // The origin ignores the path and the case of the host: Catalog.Example.com in the preferences
    // matches catalog.example.com here.
    EXPECT_TRUE(plugin->catalogOrigin().matches(QUrl(QStringLiteral("https://catalog.example.com:8443/x"))));
}

TEST_F(MainCatalogPlugin, storePageOpensInTheBrowserOnlyOnOldSystems)
{
    const OvaneURLBuilder builder(preferences);
    const std::shared_ptr<OvanePlugin> plugin = OvanePlugin::create(&preferences, builder);
    ASSERT_NE(plugin, nullptr);
    zuno::testing::FakeUrlOpener opener;
    // The setting is static and outlives the plug-in, so the test clears it at its end. The
    // store's address is on buy.store.test, so a host below the one set here counts too.
    OvanePlugin::setStorePurchaseHost(QStringLiteral("store.test"));
    // The rule needs both host and path: the second address has the right host alone, the third
    // the right path ending alone, and both stay in the view.
    const QUrl store(QStringLiteral("https://buy.store.test/WebObjects/associateVPPUserWithITSAccount?x=1"));
    const QUrl elsewhere(QStringLiteral("https://buy.store.test/WebObjects/other"));
    const QUrl otherHost(QStringLiteral("https://catalog.example.com/associateVPPUserWithITSAccount"));

    setProductVersion("10.8");
    EXPECT_FALSE(plugin->shouldLoadInView(store));
    EXPECT_TRUE(plugin->shouldLoadInView(elsewhere));
    EXPECT_TRUE(plugin->shouldLoadInView(otherHost));
    EXPECT_EQ(opener.opened(), QList<QUrl>{store});

    setProductVersion("10.9");
    EXPECT_TRUE(plugin->shouldLoadInView(store));
    // The opener's list grows over the whole test, so a size of 1 means that nothing was added
    // since the 10.8 step.
    EXPECT_EQ(opener.opened().size(), 1);

    // No version known (sw_vers fails): loaded as on a later system.
    zuno::platform::overrideTool("/usr/bin/sw_vers", root.path() + "/missing/sw_vers");
    // Without this reset the answer could still rest on 10.9, and the check would pass without
    // trying the unknown version.
    zuno::support::ZUNOSystemInformation::resetStaticVariables();
    EXPECT_TRUE(plugin->shouldLoadInView(store));
    zuno::platform::overrideTool("/usr/bin/sw_vers", QString());
    EXPECT_EQ(opener.opened().size(), 1);
    OvanePlugin::setStorePurchaseHost(QString());
}

TEST_F(MainCatalogPlugin, loadsOnlyWebAddresses)
{
    const OvaneURLBuilder builder(preferences);
    const std::shared_ptr<OvanePlugin> plugin = OvanePlugin::create(&preferences, builder);
    ASSERT_NE(plugin, nullptr);
    // The scheme decides, whatever its case: HTTP loads like https, and an address with no scheme
    // at all is refused.
    const struct {
        const char *address;
        bool loaded;
    } cases[] = {
        {"https://store.example/item?id=7", true},
        {"HTTP://store.example/", true},
        {"file:///etc/passwd", false},
        {"data:text/html,<p>hi</p>", false},
        {"javascript:alert(1)", false},
        {"ovane://x?entity=app&product=7", false},
        {"store.example/item", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        AppServices::resetLogger();
        plugin->loadWebpage(QString::fromUtf8(c.address));
        const QString log = QString::fromUtf8(zuno::testing::readFile(
            zuno::platform::mapPath(QStringLiteral("~/Library/Logs/ZUNO/ZUNOApplications.log"))));
        // The quoted address differs from case to case, so a line from an earlier case cannot
        // satisfy this one. Checking both messages shows that exactly one of the two was logged.
        EXPECT_EQ(log.contains(QStringLiteral("Loading webpage \"%1\"").arg(QString::fromUtf8(c.address))),
                  c.loaded);
        EXPECT_EQ(log.contains(QStringLiteral("Refusing to load \"%1\"").arg(QString::fromUtf8(c.address))),
                  !c.loaded);
    }
}

TEST_F(MainCatalogPlugin, loginDetectionSetsTheControllersUserName)
{
    const OvaneURLBuilder builder(preferences);
    const std::shared_ptr<OvanePlugin> plugin = OvanePlugin::create(&preferences, builder);
    ASSERT_NE(plugin, nullptr);
    plugin->handleLoginDetectionResult(ZUNO_OVANE_MAIN_PAGE);
    EXPECT_EQ(services.username, QLatin1String(""));
    // A null QString also compares equal to "", so this check is what shows that the name was
    // really set.
    EXPECT_FALSE(services.username.isNull());
    // A name found on a login page is held back: the name is still "" after it and after a page of
    // neither kind, and becomes jdoe once the main page is reported.
    plugin->handleLoginDetectionResult(QStringLiteral("jdoe"));
    plugin->handleLoginDetectionResult(ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE);
    EXPECT_EQ(services.username, QLatin1String(""));
    plugin->handleLoginDetectionResult(ZUNO_OVANE_MAIN_PAGE);
    EXPECT_EQ(services.username, QStringLiteral("jdoe"));
}

} // namespace
