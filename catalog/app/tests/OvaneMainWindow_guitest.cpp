// The main window's geometry: the narrow-screen rule and the saved frame as tables, and the
// controller's window on the program's offscreen screen of 1024 by 768.
#include "catalog/app/OvaneAppDelegate.h"
#include "catalog/app/OvaneMainWindow.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace ovane;

namespace {

TEST(OvaneMainWindowGeometry, aScreenNarrowerThan1250GivesTheWindowItsAreaLess30By100)
{
    const QList<std::pair<QRect, std::optional<QRect>>> cases = {
        {QRect(0, 0, 1024, 768), QRect(0, 0, 994, 668)},
        {QRect(0, 25, 1249, 775), QRect(0, 25, 1219, 675)},
        {QRect(1280, 0, 1024, 768), QRect(1280, 0, 994, 668)},
        {QRect(0, 0, 1250, 800), std::nullopt},
        {QRect(0, 0, 1920, 1080), std::nullopt},
    };
    for (const auto &[screen, frame] : cases)
        EXPECT_EQ(narrowScreenFrame(screen), frame) << screen.width();
}

TEST(OvaneMainWindowGeometry, theSavedFrameReadsBack)
{
    EXPECT_EQ(windowFrameText(QRect(10, 20, 900, 700), QRect(0, 0, 1280, 800)), "10 20 900 700 0 0 1280 800");
    EXPECT_EQ(frameFromText("10 20 900 700 0 0 1280 800"), QRect(10, 20, 900, 700));
    EXPECT_EQ(frameFromText("-5 20 900 700"), QRect(-5, 20, 900, 700));
    for (const char *broken : {"", "10 20 900", "10 20 0 700", "a b c d"})
        EXPECT_EQ(frameFromText(broken), std::nullopt) << broken;
}

TEST(OvaneMainWindowGeometry, onThe1024By768ScreenTheWindowStarts994Wide)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1024, 768));
    zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
    environment.set("HOME", QFile::encodeName(root.makePath(QStringLiteral("home"))));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.unset(name);
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");

    OvaneAppDelegate controller({QStringLiteral("Ovane")});
    EXPECT_EQ(controller.mainWindow()->size(), QSize(994, 668));
    // Centred on the screen.
    EXPECT_EQ(controller.mainWindow()->geometry().center(), QRect(0, 0, 1024, 768).center());
}

} // namespace
