// The heads-up and utility windows on the offscreen platform: buttons, keys, closing,
// countdowns, progress, placement and level, with a recording result sink.

#include "HelperTestKit.h"
#include "messages/helper/ChangeCounterLabel.h"
#include "messages/helper/HelperWindows.h"
#include "messages/helper/TempReader.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuno::helper;
using Result = QPair<QString, int>;

namespace {

// Fixture that keeps the delegate of the window opened last, which window() and the tests then
// read. Results collect in the fixture's sink across several windows, so a test that opens more
// than one clears them in between, or counts on what is left.
class MessageWindowTest : public testkit::HelperWindowTest {
protected:
    HUD_Util_Delegate &open(const QStringList &arguments, WindowType type = WindowType::HUD)
    {
        // The new window is built before the assignment destroys the former delegate. A pointer
        // taken from an earlier window() must not be used after another open().
        m_delegate = openMessageWindow(run(arguments), type, arguments.contains("-lockHUD"));
        MessageWindow *window = m_delegate->window();
        // Qt shortcuts answer in the active window, and keys sent without a target need a focused
        // control, so tests would race the window system without this wait. A failure is recorded
        // but does not end the test.
        EXPECT_TRUE(zuno::testing::waitUntil([window] { return window->isActiveWindow(); }))
            << "the window never became active";
        return *m_delegate;
    }
    MessageWindow *window() const { return m_delegate->window(); }

    std::unique_ptr<HUD_Util_Delegate> m_delegate;
};

const QStringList kTwoButtons = {"-button1", "OK", "-button2", "Cancel"};

} // namespace

TEST_F(MessageWindowTest, EachButtonAndItsKey)
{
    open(kTwoButtons);
    // Both clicks go to the same window, which stays open after its first answer because the sink
    // just records it. Button 1 reports 0 and button 2 reports 2.
    QTest::mouseClick(window()->button(1), Qt::LeftButton);
    QTest::mouseClick(window()->button(2), Qt::LeftButton);
    EXPECT_EQ(results(), QList<Result>({{"0", 0}, {"2", 2}}));

    // A key clicks its button as a shortcut does, briefly pressed first.
    const struct {
        // ignoredKey is pressed first and must do nothing, then key must give the expected result.
        // Key_unknown marks a case in which no key answers; there Escape is tried as a second
        // ignored key.
        const char *what;
        QStringList options;
        Qt::Key ignoredKey;
        Qt::Key key;
        Result expected;
    } cases[] = {
        {"Return for the default button", {"-defaultButton", "2"}, Qt::Key_Escape, Qt::Key_Return, {"2", 2}},
        {"Escape for the cancel button", {"-cancelButton", "1"}, Qt::Key_Return, Qt::Key_Escape, {"0", 0}},
        {"a button named by both answers Escape only",
         {"-defaultButton", "1", "-cancelButton", "1"},
         Qt::Key_Return,
         Qt::Key_Escape,
         {"0", 0}},
        {"other numbers are ignored",
         {"-defaultButton", "3", "-cancelButton", "0"},
         Qt::Key_Return,
         Qt::Key_unknown,
         {}},
    };
    for (const auto &c : cases) {
        m_sink.results.clear();
        open(kTwoButtons + c.options);
        QTest::keyClick(window(), c.ignoredKey);
        // The pressed state is checked instead of the results, because a key reports after the
        // brief press. The results would still be empty at this moment even if the key had worked.
        EXPECT_FALSE(window()->button(1)->isDown() || window()->button(2)->isDown()) << c.what;
        if (c.key == Qt::Key_unknown) {
            QTest::keyClick(window(), Qt::Key_Escape);
            EXPECT_FALSE(window()->button(1)->isDown() || window()->button(2)->isDown()) << c.what;
            continue;
        }
        QTest::keyClick(window(), c.key);
        EXPECT_TRUE(zuno::testing::waitUntil([this] { return !results().isEmpty(); })) << c.what;
        EXPECT_EQ(results(), QList<Result>({c.expected})) << c.what;
    }
}

// Keys as a keyboard sends them: to the open popup when there is one, else to the focused
// control, from which Return and Escape reach the window.
TEST_F(MessageWindowTest, TheKeyboardAloneAnswersTheWindow)
{
    // With a null widget QTest picks the receiver itself, which makes the focus part of what is
    // tested; naming the window would bypass it.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(static_cast<QWidget *>(nullptr), k, modifiers);
    };
    const auto answered = [this] {
        return zuno::testing::waitUntil([this] { return !results().isEmpty(); });
    };
    // Entry 0 is a delay of 0 and entry 1 one of 300 seconds. The reported text is the delay
    // followed by the button's number: 300 with button 1 gives 3001, whose low eight bits are 185.
    // A delay of 0 leaves just the number, so Escape gives 2.
    const QStringList delays = {"-showDelayOptions", "0 300", "-defaultButton", "1", "-cancelButton", "2"};
    const struct {
        const char *what;
        Qt::Key key;
        Result expected;
    } popupCases[] = {
        {"Return in the open popup only chooses", Qt::Key_Return, {"3001", 3001 & 0xff}},
        {"Escape in the open popup only closes it", Qt::Key_Escape, {"2", 2}},
    };
    for (const auto &c : popupCases) {
        m_sink.results.clear();
        open(kTwoButtons + delays);
        QComboBox *box = window()->delayOptionsBox();
        box->showPopup();
        ASSERT_TRUE(zuno::testing::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }))
            << c.what;
        // Down moves the highlight from 0 to 300. Return takes that entry and Escape drops it,
        // which the expected 3001 and 2 tell apart later.
        key(Qt::Key_Down);
        key(c.key);
        ASSERT_TRUE(zuno::testing::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }))
            << c.what;
        // Gives a key event that slipped past the popup the chance to reach the window before the
        // results are looked at.
        QCoreApplication::processEvents();
        EXPECT_TRUE(results().isEmpty()) << c.what << ": the key went past the popup";
        // The window system gives the window the keyboard back (the offscreen one needs asking).
        window()->activateWindow();
        ASSERT_TRUE(zuno::testing::waitUntil([this] { return window()->isActiveWindow(); })) << c.what;
        key(c.key);
        EXPECT_TRUE(answered()) << c.what;
        EXPECT_EQ(results(), QList<Result>({c.expected})) << c.what;
    }

    m_sink.results.clear();
    open(kTwoButtons + QStringList{"-defaultButton", "2"});
    // Qt has separate codes for the keypad's Enter and the main Return, so the default button has
    // to answer both.
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(answered()) << "the keypad's Enter";
    EXPECT_EQ(results(), QList<Result>({{"2", 2}}));

    // Without a default or cancel button, Tab reaches each button and Space presses it.
    for (const int tag : {1, 2}) {
        m_sink.results.clear();
        open(kTwoButtons);
        // The limit of four tabs ends the loop when the focus does not land on the button; the
        // assertion below then reports it instead of the test hanging.
        for (int tabs = 0; tabs < 4 && QApplication::focusWidget() != window()->button(tag); ++tabs)
            key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), window()->button(tag)) << "Tab never reached button " << tag;
        key(Qt::Key_Space);
        EXPECT_TRUE(answered()) << "Space on button " << tag;
        EXPECT_EQ(results(), QList<Result>({tag == 1 ? Result{"0", 0} : Result{"2", 2}}));
    }
}

TEST_F(MessageWindowTest, DelayChoicesTravelInTheResult)
{
    open(QStringList{"-button1", "Now", "-button2", "Later", "-showDelayOptions", "0 300 3600"});
    QComboBox *box = window()->delayOptionsBox();
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), "5 minutes ");
    box->setCurrentIndex(1);
    // The choice is read at the click, so one window can report two delays: 300 with button 2 is
    // 3002, low eight bits 186, then 0 with button 1 is 1. In a window without delay choices
    // button 1 reports 0 instead.
    QTest::mouseClick(window()->button(2), Qt::LeftButton);
    box->setCurrentIndex(0);
    QTest::mouseClick(window()->button(1), Qt::LeftButton);
    EXPECT_EQ(results(), QList<Result>({{"3002", 3002 & 0xff}, {"1", 1}}));
}

TEST_F(MessageWindowTest, AButtonWithoutALabelIsNeitherShownNorUsable)
{
    open({"-button1", "OK", "-defaultButton", "2", "-cancelButton", "2"});
    EXPECT_TRUE(window()->button(1)->isVisible());
    EXPECT_FALSE(window()->button(2)->isVisible());
    // Hiding alone would not do: button 2 is named for both keys here, and a disabled Qt button
    // ignores clicks made by code as well.
    EXPECT_FALSE(window()->button(2)->isEnabled());
    EXPECT_FALSE(window()->delayOptionsBox()->isVisible());
    EXPECT_FALSE(window()->progressBar()->isVisible());
}

TEST_F(MessageWindowTest, ClosingReports239UnlessLocked)
{
    open(kTwoButtons, WindowType::Utility);
    EXPECT_TRUE(window()->close());
    EXPECT_EQ(results(), QList<Result>({{"239", 239}}));

    m_sink.results.clear();
    open(kTwoButtons + QStringList{"-lockHUD"});
    // Locking chooses another window resource, drops the close button's hint and refuses the close
    // event, which makes close() return false.
    EXPECT_EQ(window()->resource(), WindowResource::HUD_NE);
    EXPECT_FALSE(window()->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window()->close());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(results().isEmpty());

    // -lockHUD belongs to the heads-up window.
    open(kTwoButtons + QStringList{"-lockHUD"}, WindowType::Utility);
    EXPECT_TRUE(window()->close());
    // The results were not cleared after the locked window, so a single entry also shows that
    // destroying that window reported nothing.
    EXPECT_EQ(results(), QList<Result>({{"239", 239}}));
}

TEST_F(MessageWindowTest, ACountdownShownThenDecided)
{
    zuno::testing::ManualClock clock;
    open({"-timeout", "3", "-countdown", "-button1", "OK", "-button2", "Cancel", "-defaultButton", "2"});
    QLabel *label = window()->timeoutCounter();
    for (const char *expected : {"00:00:03", "00:00:02", "00:00:01"}) {
        // Each text is checked before its second passes: with 3, 2 and 1 seconds left nothing is
        // decided yet, and the third advance, 3000 ms in all, ends the time.
        EXPECT_EQ(label->text(), QStringLiteral("Please make selection in ") + expected);
        EXPECT_TRUE(results().isEmpty());
        clock.advance(1000);
    }
    EXPECT_EQ(results(), QList<Result>({{"2", 2}})) << "the default button decides";
}

TEST_F(MessageWindowTest, TheTimeOutsChoice)
{
    zuno::testing::ManualClock clock;
    // The cases go down the order of preference: the default button, else button 1 if it has a
    // label, else button 2 if it has one, else 243 for a window without buttons. The results equal
    // those of a click, 0 for button 1 and 2 for button 2.
    const struct {
        const char *what;
        QStringList options;
        Result expected;
    } cases[] = {
        {"the default button", {"-button1", "A", "-button2", "B", "-defaultButton", "2"}, {"2", 2}},
        {"button 1 with a label", {"-button1", "A", "-button2", "B"}, {"0", 0}},
        {"button 2 with a label", {"-button2", "B"}, {"2", 2}},
        {"no button at all", {}, {"243", 243}},
    };
    for (const auto &c : cases) {
        m_sink.results.clear();
        open(QStringList{"-timeout", "5"} + c.options);
        EXPECT_EQ(window()->timeoutCounter()->text(), "") << c.what << ": nothing shown without -countdown";
        // 4999 ms and then 1 more pin the time-out to exactly 5 seconds. The clock runs on through
        // the cases, so each window must count from its own opening: the second opens 5000 ms into
        // the test and decides at 10000.
        clock.advance(4999);
        EXPECT_TRUE(results().isEmpty()) << c.what;
        clock.advance(1);
        EXPECT_EQ(results(), QList<Result>({c.expected})) << c.what;
    }
}

TEST_F(MessageWindowTest, TheCountdownInTheDescription)
{
    zuno::testing::ManualClock clock;
    // The time left replaces %@ in words: 300 seconds read as 5 minutes, 299 as 4 minutes, 59
    // seconds.
    open({"-timeout", "300", "-countdownInDescription", "YES", "-description", "Restart in %@", "-button1",
          "OK"});
    EXPECT_EQ(window()->textField()->text(), "Restart in 5 minutes");
    clock.advance(1000);
    EXPECT_EQ(window()->textField()->text(), "Restart in 4 minutes, 59 seconds");
    EXPECT_EQ(window()->timeoutCounter()->text(), "");

    // This text has no %@, yet its "% d" would be a conversion to a printf-style formatter, so the
    // description must not serve as a format string.
    open({"-timeout", "300", "-countdownInDescription", "1", "-description", "100% done", "-button1", "OK"});
    EXPECT_EQ(window()->textField()->text(), "100% done") << "a percent sign is shown as written";
}

TEST_F(MessageWindowTest, ProgressFromAFile)
{
    zuno::testing::ManualClock clock;
    const QString file = root.writeFile("progress", "30");
    open({"-progressBarType", "bar", "-progressBarFile", file, "-button1", "OK"});
    ASSERT_TRUE(window()->progressBar()->isVisible());
    EXPECT_EQ(window()->progressBar()->value(), 30);
    root.writeFile("progress", "20");
    clock.advance(2000);
    EXPECT_EQ(window()->progressBar()->value(), 30);
    root.writeFile("progress", "50");
    clock.advance(2000);
    // The bar ends at 60, not at the file's 50: the file rose by 30 since it held 20, and the
    // bar's 30 plus that makes 60.
    EXPECT_EQ(window()->progressBar()->value(), 60);

    open({"-progressBarFile", file, "-button1", "OK"});
    EXPECT_FALSE(window()->progressBar()->isVisible()) << "the type switches the bar on";
}

TEST_F(MessageWindowTest, TextsTitleAndAlignment)
{
    open({"-title", "Updates", "-heading", "Software Update", "-description", "Please restart <b>now</b>",
          "-alignHeading", "center", "-alignDescription", "right", "-alignCountdown", "bogus", "-button1",
          "OK"},
         WindowType::Utility);
    EXPECT_EQ(window()->windowTitle(), "Updates");
    EXPECT_EQ(window()->textHeader()->text(), "Software Update");
    EXPECT_EQ(window()->textField()->text(), "Please restart <b>now</b>");
    EXPECT_EQ(window()->textField()->textFormat(), Qt::PlainText);
    // The mask leaves the horizontal part, so the vertical alignment that a label also carries
    // does not disturb the comparison.
    EXPECT_EQ(window()->textHeader()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(window()->textField()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(window()->timeoutCounter()->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(MessageWindowTest, TheSizeRulesFramesAreApplied)
{
    open({"-heading", "Software Update", "-description", QString(120, 'x'), "-button1", "OK", "-button2",
          "Later"});
    const ResourceLayout &layout = window()->layout();
    // Works the layout out a second time from the delegate's own input: first the rule's estimate,
    // then the growth to what the real contents need. The window must show this result, rounded to
    // whole pixels.
    const ResourceLayout ruled =
        resizeWindow(resourceLayout(WindowResource::HUD), m_delegate->sizeRuleInput());
    EXPECT_EQ(layout, growToContent(ruled, m_delegate->contentNeeds(ruled)));
    EXPECT_EQ(window()->size(), QSize(qRound(layout.window.width), qRound(layout.window.height)));
    // The rule's frames count y upwards from the window's bottom, Qt's downwards from its top, so
    // the conversion needs the window's height.
    EXPECT_EQ(window()->textField()->geometry(), layout.description.toQt(layout.window.height));
    EXPECT_EQ(window()->button(1)->geometry(), layout.button1.toQt(layout.window.height));
}

// An icon size beyond the screen is taken as the screen's: the rule's arithmetic would
// overflow with it.
TEST_F(MessageWindowTest, AnIconSizeIsClampedToTheScreen)
{
    const QString icon =
        root.writeFile("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">
<rect width="32" height="32" fill="#d02020"/></svg>)");
    open(QStringList{"-heading", "Restart", "-icon", icon, "-iconSize", "2147483647"} + kTwoButtons);
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The shorter side is the limit because the icon is square: an area of 800 by 600 would give
    // 600.
    EXPECT_EQ(m_delegate->sizeRuleInput().iconSize, qMin(screen.width(), screen.height()));
    EXPECT_LE(window()->imageField()->width(), screen.width());
}

// The real font and icon decide where the rule's estimate is too small: nothing is cut off or
// reaches past the window, and nothing overlaps.
TEST_F(MessageWindowTest, NothingIsClipped)
{
    const QString icon =
        root.writeFile("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32">
<rect width="32" height="32" fill="#d02020"/></svg>)");
    const QString longHeading = "A very long heading that a bold font draws wider than estimated";
    const struct {
        const char *what;
        QStringList options;
        int iconSize; // 0: the resource's
    } cases[] = {
        {"a long heading beside an icon", {"-heading", longHeading, "-icon", icon}, 0},
        {"a long heading without an icon", {"-heading", longHeading}, 0},
        {"a heading of 15 characters beside an icon", {"-heading", "Software Update", "-icon", icon}, 0},
        {"a large icon", {"-heading", "Restart", "-icon", icon, "-iconSize", "128"}, 128},
        {"a large icon and a countdown",
         {"-heading", "Restart", "-icon", icon, "-iconSize", "128", "-timeout", "60", "-countdown"},
         128},
        {"a long description", {"-description", QString("word ").repeated(120), "-icon", icon}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(c.options + kTwoButtons);
        const QRect inside = window()->rect();
        const QLabel *heading = window()->textHeader();
        const QLabel *description = window()->textField();
        const QLabel *image = window()->imageField();
        const bool hasIcon = c.options.contains("-icon");
        if (!heading->text().isEmpty()) {
            EXPECT_GE(heading->width(), heading->fontMetrics().horizontalAdvance(heading->text()));
            EXPECT_TRUE(inside.contains(heading->geometry()));
            // Overlap with the image counts when there is an icon; otherwise the image's frame
            // holds no picture and may lie under the text.
            EXPECT_FALSE(hasIcon && heading->geometry().intersects(image->geometry()));
        }
        if (!description->text().isEmpty()) {
            // heightForWidth gives the height that wrapped text needs at the label's present
            // width, so a lower label would cut lines off.
            EXPECT_GE(description->height(), description->heightForWidth(description->width()));
            EXPECT_TRUE(inside.contains(description->geometry()));
        }
        if (hasIcon) {
            EXPECT_TRUE(inside.contains(image->geometry()));
        }
        // The resource's own size is not known to the test, so 0 skips the check; an icon asked
        // for at 128 must keep the full 128 by 128.
        if (c.iconSize != 0) {
            EXPECT_EQ(image->size(), QSize(c.iconSize, c.iconSize));
        }
        QList<const QWidget *> below = {window()->button(1)};
        if (!window()->timeoutCounter()->text().isEmpty())
            below << window()->timeoutCounter();
        for (const QWidget *control : below) {
            EXPECT_FALSE(hasIcon && control->geometry().intersects(image->geometry()));
            EXPECT_FALSE(!description->text().isEmpty() &&
                         control->geometry().intersects(description->geometry()));
        }
        // The rule's frames stay the least.
        const ResourceLayout ruled =
            resizeWindow(resourceLayout(WindowResource::HUD), m_delegate->sizeRuleInput());
        EXPECT_GE(window()->width(), qRound(ruled.window.width));
    }
}

// An SVG icon is drawn (Qt's SVG image plug-in), at the screen's pixel ratio.
TEST_F(MessageWindowTest, AnSvgIconIsDrawn)
{
    const QString icon =
        root.writeFile("icon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">
<circle cx="8" cy="8" r="8" fill="#2060d0"/></svg>)");
    open({"-icon", icon, "-iconSize", "96", "-button1", "OK"});
    const QLabel *image = window()->imageField();
    const QPixmap pixmap = image->pixmap();
    ASSERT_FALSE(pixmap.isNull()) << "no SVG image plug-in?";
    // On a screen with a ratio of 2, a frame of 96 needs a pixmap of 192 pixels; divided by the
    // ratio it measures 96 again.
    EXPECT_EQ(pixmap.devicePixelRatio(), image->devicePixelRatioF());
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), image->size())
        << "drawn at its frame's size, not scaled up";
    const QImage drawn = pixmap.toImage();
    // The middle of the picture lies inside the circle, away from its smoothed edge, so the colour
    // must match exactly.
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), QColor("#2060d0"));
}

TEST_F(MessageWindowTest, PlacementAndLevel)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    open({"-windowPosition", "ll", "-button1", "OK"});
    EXPECT_FALSE(m_delegate->isCentered());
    // The left edge is 50 from the screen's left and the bottom edge 75 above its bottom. Qt
    // positions a window by its top, hence its height is subtracted too.
    EXPECT_EQ(window()->pos(), QPoint(50, screen->geometry().height() - 75 - window()->height()));

    open({"-windowPosition", "ul", "-button1", "OK"});
    EXPECT_EQ(window()->pos(), QPoint(50, screen->availableGeometry().top())) << "never above the screen";

    open({"-windowPosition", "c", "-button1", "OK"});
    EXPECT_TRUE(m_delegate->isCentered());
    // Halving odd sizes rounds, so one pixel of difference is accepted.
    EXPECT_LE((window()->geometry().center() - screen->availableGeometry().center()).manhattanLength(), 1);

    using Level = HUD_Util_Delegate::WindowLevel;
    // A real choice of delays puts the window on the Resource level, where it neither stays on top
    // nor may become visible without a login. A single delay of 0 is no choice and leaves the
    // Shielding level, the same as without options.
    const struct {
        QStringList options;
        Level level;
        bool visibleWithoutLogin;
    } levels[] = {
        {{"-modalWindowLevel", "YES"}, Level::Level1, true},
        {{}, Level::Shielding, true},
        {{"-showDelayOptions", "0 60"}, Level::Resource, false},
        {{"-showDelayOptions", "0"}, Level::Shielding, true},
    };
    for (const auto &l : levels) {
        open(QStringList{"-button1", "OK"} + l.options);
        EXPECT_EQ(m_delegate->windowLevel(), l.level) << l.options.join(' ').toStdString();
        EXPECT_EQ(bool(window()->windowFlags() & Qt::WindowStaysOnTopHint), l.level != Level::Resource);
        EXPECT_EQ(m_delegate->canBecomeVisibleWithoutLogin(), l.visibleWithoutLogin);
    }
}
