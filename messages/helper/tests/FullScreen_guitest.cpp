// The full-screen windows on two offscreen screens (the layout of fixtures/two_screens.json).

#include "HelperTestKit.h"
#include "messages/helper/HelperWindows.h"
#include "testing/Wait.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuno::helper;
using Result = QPair<QString, int>;

namespace {

class FullScreenTest : public testkit::HelperWindowTest {
protected:
    void open(const QStringList &arguments)
    {
        m_controllers = openFullScreenWindows(run(arguments));
        for (const auto &controller : m_controllers) {
            FullScreenWindow *window = controller->fullscreenWindow();
            ASSERT_TRUE(zuno::testing::waitUntil([window] { return window->isVisible(); }));
        }
    }
    QString writeIcon()
    {
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = root.path() + "/icon.png";
        EXPECT_TRUE(image.save(path));
        return path;
    }

    std::vector<std::unique_ptr<FullScreenViewController>> m_controllers;
};

} // namespace

TEST_F(FullScreenTest, OneBlackWindowCoversEachScreen)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "run through ctest, which gives this program two offscreen screens";
    open({"-heading", "Maintenance", "-description", "Please wait", "-alignHeading", "center"});
    ASSERT_EQ(m_controllers.size(), 2u);
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        FullScreenWindow *window = m_controllers[i]->fullscreenWindow();
        EXPECT_EQ(window->geometry(), screens[int(i)]->geometry()) << i;
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint) << i;
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint) << i;
        EXPECT_EQ(window->palette().color(QPalette::Window), QColor(Qt::black)) << i;
        EXPECT_EQ(window->head()->text(), "Maintenance") << i;
        EXPECT_EQ(window->head()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter) << i;
        EXPECT_EQ(window->desc()->text(), "Please wait") << i;
        EXPECT_EQ(window->content()->geometry().center(), window->rect().center()) << i;
        EXPECT_EQ(m_controllers[i]->capturesDisplay(), screens[int(i)] == QGuiApplication::primaryScreen())
            << i;
    }
}

TEST_F(FullScreenTest, OnlyControlQEndsIt)
{
    open({});
    for (const auto &controller : m_controllers) {
        FullScreenWindow *window = controller->fullscreenWindow();
        QTest::keyClick(window, Qt::Key_Q);
        QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::keyClick(window, Qt::Key_Q, Qt::AltModifier);
    }
    EXPECT_TRUE(results().isEmpty());
    QTest::keyClick(m_controllers.back()->fullscreenWindow(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(results(), QList<Result>({{"", 0}}));
    QTest::keyClick(m_controllers.front()->fullscreenWindow(), Qt::Key_Q,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(results().size(), 2) << "a capital Q counts too";
}

TEST_F(FullScreenTest, TheIconBesideTheTextOrOverTheWholeScreen)
{
    const QString icon = writeIcon();
    open({"-icon", icon});
    FullScreenWindow *window = m_controllers.front()->fullscreenWindow();
    EXPECT_TRUE(window->image()->isVisible());
    EXPECT_FALSE(window->image()->pixmap().isNull());
    EXPECT_FALSE(window->largeImageView()->isVisible());

    open({"-icon", icon, "-fullScreenIcon"});
    window = m_controllers.front()->fullscreenWindow();
    EXPECT_FALSE(window->image()->isVisible());
    EXPECT_TRUE(window->largeImageView()->isVisible());
    EXPECT_EQ(window->largeImageView()->geometry(), window->rect());
    EXPECT_EQ(window->largeImageView()->pixmap().width(), window->width()) << "scaled to the screen";

    open({"-fullScreenIcon"});
    window = m_controllers.front()->fullscreenWindow();
    EXPECT_FALSE(window->largeImageView()->isVisible()) << "no icon to show";
}
