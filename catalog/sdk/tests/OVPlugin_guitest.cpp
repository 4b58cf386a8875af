#include "catalog/sdk/OVPlugin.h"
#include "testing/FakeUrlOpener.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

using namespace ovane;

namespace {

class BrowserPluginTest : public zuno::testing::TempRootTest {
protected:
    BrowserPluginTest() { AppServices::resetLogger(); }
    ~BrowserPluginTest() override { AppServices::resetLogger(); }

    zuno::testing::FakeAppServices services;
    zuno::testing::FakeUrlOpener opener;
};

TEST_F(BrowserPluginTest, APluginThatOpensInTheBrowserOpensItOnceAndAgainOnRefresh)
{
    opener.browser = {QStringLiteral("Web Browser"), QStringLiteral("web-browser")};
    const auto plugin = OVPlugin::initWithDictionary(
        {{"title", "Portal"}, {"url", "https://portal.example/"}, {"openInBrowserAutomatically", true}});
    ASSERT_NE(plugin, nullptr);

    plugin->viewWillAppear();
    ASSERT_NE(plugin->openInBrowserView(), nullptr);
    EXPECT_EQ(plugin->view(), plugin->openInBrowserView());
    EXPECT_EQ(plugin->openInBrowserText()->text(),
              "This Plug-In has been automatically opened in Web Browser");
    EXPECT_FALSE(plugin->hasLoadedView());
    plugin->viewDidAppear();
    EXPECT_EQ(opener.opened(), (QList<QUrl>{QUrl("https://portal.example/")}));

    // The view is made again at each appearance, naming the current browser; the browser
    // opens only once.
    opener.browser.name = QStringLiteral("Other Browser");
    plugin->viewWillAppear();
    plugin->viewDidAppear();
    EXPECT_EQ(plugin->openInBrowserText()->text(),
              "This Plug-In has been automatically opened in Other Browser");
    EXPECT_EQ(opener.opened().size(), 1);

    plugin->navigationControlRefreshWebView();
    EXPECT_EQ(opener.opened().size(), 2);
}

TEST_F(BrowserPluginTest, TheContextMenuOpensTheAddressInTheBrowser)
{
    const auto plugin = OVPlugin::initWithDictionary({{"title", "Docs"}, {"url", "docs.example/start"}});
    const std::unique_ptr<QMenu> menu = plugin->menuForRightClickWithEvent(nullptr);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction *open = menu->actions().first();
    EXPECT_EQ(open->text(), "Open in Browser");
    EXPECT_TRUE(open->isEnabled());
    open->trigger();
    // The view is no web view yet: the plug-in's own address opens.
    EXPECT_EQ(opener.opened(), (QList<QUrl>{QUrl("http://docs.example/start")}));
}

} // namespace
