#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOLogger.h"
#include "platform/AppInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace ovane;
using zuno::platform::AppInfo;
using zuno::platform::mapPath;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary root with the application's folder (Info.plist, "Support/debug") inside it;
// the application's folder and logger are put back afterwards.
class ApplicationFolderTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        m_originalFolder = AppInfo::instance().bundlePath();
        AppServices::resetLogger();
    }
    void TearDown() override
    {
        AppServices::resetLogger();
        AppInfo::instance().setBundlePath(m_originalFolder);
    }

    // Writes the application's folder "Ovane" below base and makes it the running one's.
    static void useApplicationFolder(const zuno::testing::ScopedTempRoot &base, const QVariantMap &info)
    {
        const QString plist = base.makePath(QStringLiteral("Ovane/Info.plist"));
        EXPECT_TRUE(zuno::platform::writePropertyList(plist, info));
        AppInfo::instance().setBundlePath(QFileInfo(plist).absolutePath());
    }

private:
    QString m_originalFolder;
};

} // namespace

TEST(OvaneNotifications, NamesAreSpeltAsTheApplicationKnowsThem)
{
    const QList<QPair<QString, const char *>> names = {
        {NotificationObjectKey, "object"},
        {SelectedCellChangedNotification, "com.zunosoftware.tccnn"},
        {PluginsChangedNotification, "com.zunosoftware.adcpnn"},
        {AppWillFinishLaunchingNotification, "com.zunosoftware.awfl"},
        {AppDidFinishLaunchingNotification, "com.zunosoftware.adfl"},
        {HideLeftTableNotification, "com.zunosoftware.hltnn"},
        {TogglePluginsNotification, "com.zunosoftware.tpcnn"},
        {PluginsWidthChangedNotification, "com.zunosoftware.pwcwnn"},
        {FindSelectedNotification, "com.zunosoftware.mifs"},
        {WindowMainResizeNotification, "com.zunosoftware.windowMainResize"},
        {ToggleDownloadsWindowNotification, "com.zunosoftware.toggleDownloadsWindow"},
        {ShowDownloadsWindowNotification, "com.zunosoftware.showDownloadsWindow"},
        {HideDownloadsWindowNotification, "com.zunosoftware.hideDownloadsWindow"},
        {ProgressButtonUpdateNotification, "com.zunosoftware.pbu"},
        {ProgressButtonClearNotification, "com.zunosoftware.pbc"},
        {UpdateProgressStatusNotification, "com.zunosoftware.ups"},
        {StatusLabelClearNotification, "com.zunosoftware.itvlc"},
        {StatusLabelNotification, "com.zunosoftware.itvl"},
        {StatusItemNotification, "com.zunosoftware.pkicnn"},
        {TableRefreshNotification, "com.zunosoftware.tableRefresh"},
        {DaemonMessageNotification, "com.zunosoftware.zunoDaemonMessage"},
        {PresentErrorDialogNotification, "come.zunosoftware.presentErrorDialog"},
        {ReloadPluginNotification, "ZUNOReloadPluginNotification"},
    };
    for (const auto &[name, expected] : names)
        EXPECT_EQ(name, QString::fromLatin1(expected));
}

TEST_F(ApplicationFolderTest, TheFirstLogCallDecidesWhetherTheMarkerFileCounts)
{
    struct Case {
        const char *what;
        bool firstCallIsDebug;
        bool debugMode;
        bool marker;
        bool debugLineWritten;
    };
    const Case cases[] = {
        {"a debug line that creates the logger finds the marker", true, false, true, true},
        {"a debug line without marker or preference", true, false, false, false},
        {"a normal line that creates the logger ignores the marker", false, false, true, false},
        {"the preference, whoever creates the logger", false, true, false, true},
        {"the preference with a debug line first", true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zuno::testing::ScopedTempRoot caseRoot;
        AppServices::resetLogger();
        useApplicationFolder(caseRoot, {{"CFBundleIdentifier", "com.zunosoftware.ovane"}});
        if (c.marker)
            caseRoot.writeFile(QStringLiteral("Ovane/Support/debug"), QByteArray());
        zuno::platform::PreferenceStore preferences(QStringLiteral("com.zunosoftware.ovane"));
        preferences.setValue(QStringLiteral("debug_mode"), c.debugMode);
        ASSERT_TRUE(preferences.synchronize());

        if (!c.firstCallIsDebug)
            AppServices::log(QStringLiteral("first line"));
        AppServices::logDebug(QStringLiteral("debug line"));

        const QString mainLog = mapPath(zuno::core::personalZunoLogLocation);
        const QString debugLog = mapPath(zuno::core::persinalZUNODebugLogLocation);
        ASSERT_TRUE(mainLog.startsWith(caseRoot.path()));
        EXPECT_TRUE(QFileInfo::exists(mainLog));
        EXPECT_EQ(contents(mainLog).contains("first line"), !c.firstCallIsDebug);
        EXPECT_EQ(contents(debugLog).contains("debug line"), c.debugLineWritten);
        // Made beside the main log whatever debug says, and empty while it is off.
        EXPECT_TRUE(QFileInfo::exists(debugLog));
        if (!c.debugLineWritten) {
            EXPECT_EQ(contents(debugLog), QByteArray());
        }
        AppServices::resetLogger();
    }
}

TEST_F(ApplicationFolderTest, AppTitleIsTheWindowTitleElseTheProgramNameAndIsKept)
{
    useApplicationFolder(root, {{"WindowTitle", "Self Service Catalog"}});
    zuno::testing::FakeAppServices withTitle;
    EXPECT_EQ(withTitle.appTitle(), "Self Service Catalog");

    useApplicationFolder(root, {{"CFBundleName", "Ovane"}});
    EXPECT_EQ(withTitle.appTitle(), "Self Service Catalog");
    zuno::testing::FakeAppServices withoutTitle;
    EXPECT_EQ(withoutTitle.appTitle(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

TEST(AppServices, ImagesAreFoundByTheNameTheApplicationKnows)
{
    zuno::testing::FakeAppServices services;
    const QImage icon = services.imageNamed(ApplicationIconName);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(128, 128));
    EXPECT_TRUE(services.imageNamed(QStringLiteral("no such image")).isNull());
}

TEST(AppServices, InstanceIsTheInstalledServicesWhileTheyLive)
{
    EXPECT_EQ(AppServices::instance(), nullptr);
    {
        zuno::testing::FakeAppServices services;
        EXPECT_EQ(AppServices::instance(), &services);
    }
    EXPECT_EQ(AppServices::instance(), nullptr);
}

TEST(AppServices, ClearToolbarMessageWaitsTwoSecondsThenClearsTheLabel)
{
    zuno::testing::ManualClock clock;
    zuno::testing::FakeAppServices services;
    auto &center = zuno::platform::NotificationCenter::defaultCenter();
    QList<qint64> postedAt;
    const auto token = center.addObserver(StatusLabelClearNotification, nullptr,
                                          [&](const auto &) { postedAt << clock.monotonicMs(); });
    services.clearToolbarMessage();
    center.removeObserver(token);
    EXPECT_EQ(postedAt, QList<qint64>{2000});
}
