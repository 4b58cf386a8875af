#include "catalog/sdk/DialogPanelAction.h"
#include "catalog/sdk/DialogPanelController.h"
#include "core/ZUNOLogger.h"
#include "platform/PathMap.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace ovane;
using zuno::testing::waitUntil;

namespace {

// An answering object that notes each answer with what the panel said at that moment.
class RecordingAction : public DialogPanelButtonAction {
public:
    struct Answer {
        int reason;
        int lastClickedButton;
        QObject *sender;
    };
    explicit RecordingAction(DialogPanelController &panel) : m_panel(panel) {}
    void buttonClicked(QObject *sender, int reason) override
    {
        answers.push_back({reason, m_panel.lastClickedButton(), sender});
        if (onAnswer)
            onAnswer();
    }
    std::vector<Answer> answers;
    std::function<void()> onAnswer;

private:
    DialogPanelController &m_panel;
};

// An answering object whose end waits for a thread that reads the panel, as a catalog item's
// end waits for its worker.
class WaitingAtItsEnd : public DialogPanelButtonAction {
public:
    WaitingAtItsEnd(zuno::testing::CallsFromOtherThreads &calls, DialogPanelController &panel)
        : m_calls(calls), m_panel(panel)
    {
    }
    ~WaitingAtItsEnd() override
    {
        m_calls.callWithin([&panel = m_panel] { panel.reason(); });
    }
    void buttonClicked(QObject *, int) override {}

private:
    zuno::testing::CallsFromOtherThreads &m_calls;
    DialogPanelController &m_panel;
};

class DialogPanelTest : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        AppServices::resetLogger();
        services.title = QStringLiteral("Ovane");
        panel = services.dialog_panel();
    }
    void TearDown() override { AppServices::resetLogger(); }

    std::shared_ptr<RecordingAction> answering() { return std::make_shared<RecordingAction>(*panel); }

    DialogRequest request(const QString &heading, int reason,
                          std::shared_ptr<DialogPanelButtonAction> delegate)
    {
        DialogRequest r;
        r.heading = heading;
        r.reason = reason;
        r.hideOnClick = true;
        r.delegate = std::move(delegate);
        return r;
    }

    zuno::testing::FakeAppServices services;
    DialogPanelController *panel = nullptr;
};

QColor centreColour(const QLabel *label)
{
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

TEST_F(DialogPanelTest, ClickAlgorithm)
{
    struct Case {
        bool hideOnClick;
        bool withAnsweringObject;
        bool mainButton;
        bool visibleAfter;
    };
    const Case cases[] = {
        {false, false, true, false}, {false, false, false, false}, {false, true, true, true},
        {false, true, false, true},  {true, false, true, false},   {true, false, false, false},
        {true, true, true, false},   {true, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "hideOnClick " << c.hideOnClick << ", answering object "
                                        << c.withAnsweringObject << ", main button " << c.mainButton);
        const int deactivationsBefore = services.panelDeactivations;
        auto action = answering();
        panel->setButtonTitle(QStringLiteral("No"));
        panel->setCancelButtonTitle(QStringLiteral("Yes"));
        panel->setReason(DialogPanelReason::QuitWithActiveItems);
        panel->setHideOnClick(c.hideOnClick);
        panel->setDelegate(c.withAnsweringObject ? action : nullptr);
        panel->show();
        ASSERT_TRUE(panel->isActive());
        EXPECT_EQ(panel->lastClickedButton(), -1);

        QPushButton *clicked = c.mainButton ? panel->button() : panel->canelButton();
        clicked->click();

        const int expectedButton = c.mainButton ? 1 : 0;
        EXPECT_EQ(panel->isActive(), c.visibleAfter);
        EXPECT_EQ(panel->panel()->isVisible(), c.visibleAfter);
        EXPECT_EQ(panel->lastClickedButton(), expectedButton);
        EXPECT_EQ(panel->delegate(), nullptr);
        EXPECT_FALSE(panel->canelButton()->isVisible());
        EXPECT_EQ(services.panelDeactivations, deactivationsBefore + 1);
        if (!c.visibleAfter) {
            EXPECT_FALSE(panel->hideOnClick());
        }
        ASSERT_EQ(action->answers.size(), c.withAnsweringObject ? 1u : 0u);
        if (c.withAnsweringObject) {
            EXPECT_EQ(action->answers[0].reason, DialogPanelReason::QuitWithActiveItems);
            EXPECT_EQ(action->answers[0].lastClickedButton, expectedButton);
            EXPECT_EQ(action->answers[0].sender, clicked);
        }
        if (c.visibleAfter) {
            // Its answering object is gone: the next click only hides the panel.
            panel->button()->click();
            EXPECT_FALSE(panel->isActive());
            EXPECT_EQ(action->answers.size(), 1u);
        }
    }
}

TEST_F(DialogPanelTest, AnAnsweredPromptIsNotAskedAgainByTheNextDialog)
{
    auto prompt = answering();
    panel->setHeading(QStringLiteral("Enable user-level MDM?"));
    panel->setDelegate(prompt);
    panel->setHideOnClick(true);
    panel->show();
    panel->button()->click();
    ASSERT_EQ(prompt->answers.size(), 1u);

    panel->setHeading(QStringLiteral("Ovane"));
    panel->setMessage(QStringLiteral("A page alert"));
    panel->setReason(DialogPanelReason::PageAlert);
    panel->show();
    EXPECT_EQ(panel->delegate(), nullptr);
    panel->button()->click();
    EXPECT_FALSE(panel->isActive());
    EXPECT_EQ(prompt->answers.size(), 1u);
}

TEST_F(DialogPanelTest, TheSecondButtonTitleServesOneShow)
{
    panel->setButtonTitle(QStringLiteral("No"));
    panel->setCancelButtonTitle(QStringLiteral("Yes"));
    panel->show();
    EXPECT_TRUE(panel->canelButton()->isVisible());
    EXPECT_EQ(panel->canelButton()->text(), "Yes");
    EXPECT_TRUE(panel->cancelTitleHolder().isNull());
    panel->hide();

    panel->show();
    EXPECT_FALSE(panel->canelButton()->isVisible());
    EXPECT_TRUE(panel->button()->isVisible());
    EXPECT_FALSE(panel->helpButton()->isVisible());
}

TEST_F(DialogPanelTest, HoldersKeepTheirValuesFromOneShowToTheNext)
{
    EXPECT_EQ(panel->imageHolder(), services.imageNamed(ApplicationIconName));
    EXPECT_FALSE(panel->imageCell()->pixmap().isNull());
    EXPECT_EQ(panel->panel()->windowTitle(), "Ovane");

    QImage red(32, 32, QImage::Format_RGB32);
    red.fill(Qt::red);
    panel->setImage(red);
    panel->setHeading(QStringLiteral("Heading"));
    panel->setMessage(QStringLiteral("The message"));
    panel->setButtonTitle(QStringLiteral("OK"));
    panel->show();
    panel->hide();
    panel->show();
    EXPECT_EQ(panel->heading()->text(), "Heading");
    EXPECT_EQ(panel->message()->text(), "The message");
    EXPECT_EQ(panel->button()->text(), "OK");
    EXPECT_EQ(centreColour(panel->imageCell()), QColor(Qt::red));
    panel->hide();

    // A request's own values become the held ones; what it leaves unset is taken from them.
    DialogRequest request;
    request.heading = QStringLiteral("Other heading");
    panel->show(request);
    EXPECT_EQ(panel->heading()->text(), "Other heading");
    EXPECT_EQ(panel->message()->text(), "The message");
    EXPECT_EQ(panel->headingHolder(), "Other heading");

    // Messages go to the application log as they are set.
    QFile log(zuno::platform::mapPath(zuno::core::personalZunoLogLocation));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("The message"));
}

TEST_F(DialogPanelTest, ShowFromAWorkerThreadReturnsOnceThePanelIsUp)
{
    std::atomic<bool> done{false};
    std::atomic<bool> upAtReturn{false};
    std::atomic<bool> downAtReturn{false};
    std::thread worker([&] {
        DialogRequest r;
        r.heading = QStringLiteral("From a worker");
        panel->show(r);
        upAtReturn = panel->isActive();
        panel->hide();
        downAtReturn = !panel->isActive();
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(upAtReturn);
    EXPECT_TRUE(downAtReturn);
    EXPECT_EQ(panel->heading()->text(), "From a worker");
    EXPECT_FALSE(panel->panel()->isVisible());
}

TEST_F(DialogPanelTest, ADialogShownWhileAnotherIsUpWaitsForItsTurn)
{
    auto first = answering();
    auto second = answering();
    panel->show(request(QStringLiteral("First"), DialogPanelReason::ItemFailed, first));

    std::atomic<bool> queued{false};
    std::thread worker([&] {
        DialogRequest r = request(QStringLiteral("Second"), DialogPanelReason::StopItem, second);
        r.cancelTitle = QStringLiteral("Yes");
        panel->show(r);
        queued = true;
    });
    EXPECT_TRUE(waitUntil([&] { return queued.load(); }));
    worker.join();
    EXPECT_EQ(panel->heading()->text(), "First");

    panel->button()->click();
    ASSERT_EQ(first->answers.size(), 1u);
    EXPECT_EQ(first->answers[0].reason, DialogPanelReason::ItemFailed);
    EXPECT_TRUE(panel->isActive());
    EXPECT_EQ(panel->heading()->text(), "Second");
    EXPECT_EQ(panel->lastClickedButton(), -1);

    panel->canelButton()->click();
    ASSERT_EQ(second->answers.size(), 1u);
    EXPECT_EQ(second->answers[0].reason, DialogPanelReason::StopItem);
    EXPECT_EQ(second->answers[0].lastClickedButton, 0);
    EXPECT_FALSE(panel->isActive());
}

TEST_F(DialogPanelTest, TheFatalDialogGoesAheadOfTheWaitingOnes)
{
    panel->show(request(QStringLiteral("Showing"), DialogPanelReason::ItemFailed, nullptr));
    panel->show(request(QStringLiteral("Waiting"), DialogPanelReason::ItemFailed, nullptr));
    panel->show(request(QStringLiteral("Fatal"), DialogPanelReason::FatalQuit, nullptr));
    QStringList seen;
    while (panel->isActive() && seen.size() < 3) {
        seen << panel->heading()->text();
        panel->button()->click();
    }
    EXPECT_EQ(seen, (QStringList{"Showing", "Fatal", "Waiting"}));
}

TEST_F(DialogPanelTest, AnAnsweringObjectThatHidesThePanelLetsTheNextDialogInWhole)
{
    auto quitQuestion = answering();
    quitQuestion->onAnswer = [this] { panel->hide(); };
    DialogRequest question =
        request(QStringLiteral("Quit?"), DialogPanelReason::QuitWithActiveItems, quitQuestion);
    question.hideOnClick = false;
    panel->show(question);
    DialogRequest next = request(QStringLiteral("Stop the item?"), DialogPanelReason::StopItem, nullptr);
    next.cancelTitle = QStringLiteral("Yes");
    panel->show(next);

    panel->button()->click();
    EXPECT_EQ(quitQuestion->answers.size(), 1u);
    EXPECT_TRUE(panel->isActive());
    EXPECT_EQ(panel->heading()->text(), "Stop the item?");
    EXPECT_TRUE(panel->canelButton()->isVisible());
}

TEST_F(DialogPanelTest, AnAnsweringObjectIsLetGoAfterThePanelsLock)
{
    struct Case {
        const char *what;
        std::function<void(std::shared_ptr<DialogPanelButtonAction>)> letGo;
    };
    const Case cases[] = {
        {"its dialog hidden",
         [&](auto answering) {
             panel->show(request("Hidden", 1, std::move(answering)));
             panel->hide();
         }},
        {"its dialog clicked away",
         [&](auto answering) {
             panel->show(request("Clicked", 1, std::move(answering)));
             panel->button()->click();
         }},
        {"replaced before its show",
         [&](auto answering) {
             panel->setDelegate(std::move(answering));
             panel->setDelegate(nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zuno::testing::CallsFromOtherThreads calls;
        c.letGo(std::make_shared<WaitingAtItsEnd>(calls, *panel));
        EXPECT_EQ(calls.made(), 1) << "the answering object went";
        EXPECT_EQ(calls.late(), 0) << "the panel's lock was held while it went";
        EXPECT_TRUE(waitUntil([&] { return calls.allEnded(); }));
    }
}

TEST_F(DialogPanelTest, HelpOpensTheReasonsPageInTheCurrentPlugin)
{
    panel->setReason(DialogPanelReason::PageAlert);
    panel->show();
    panel->helpButtonClicked(panel->helpButton());
    EXPECT_TRUE(panel->isActive());
    EXPECT_TRUE(services.currentPluginPages.isEmpty());
    panel->hide();

    panel->setReason(DialogPanelReason::ItemFailed);
    panel->show();
    panel->helpButtonClicked(panel->helpButton());
    EXPECT_FALSE(panel->isActive());
    EXPECT_EQ(services.currentPluginPages, QStringList{DialogPanelAction::urlForErrorReason(1)});
}

TEST_F(DialogPanelTest, ClosingTheWindowDoesNotTakeAQuestionAway)
{
    auto action = answering();
    panel->setDelegate(action);
    panel->show();
    EXPECT_FALSE(panel->panel()->close());
    EXPECT_TRUE(panel->isActive());
    EXPECT_TRUE(panel->panel()->isVisible());
    panel->button()->click();
    EXPECT_EQ(action->answers.size(), 1u);
}

TEST_F(DialogPanelTest, LayoutAndScreenshot)
{
    panel->setHeading(QStringLiteral("Ovane encountered a problem"));
    panel->setMessage(
        QStringLiteral("The policy \"Install Printer Drivers\" could not be run. Do you want to stop "
                       "the item and quit, or keep it running?"));
    panel->setButtonTitle(QStringLiteral("No"));
    panel->setCancelButtonTitle(QStringLiteral("Yes"));
    panel->show();
    QCoreApplication::processEvents();

    const QDialog *window = panel->panel();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(panel->button()->hasFocus() || panel->button()->isDefault());

    // Image at the side, heading over message, buttons below them with the main one last.
    const QRect image = panel->imageCell()->geometry();
    const QRect heading = panel->heading()->geometry();
    const QRect message = panel->message()->geometry();
    const QRect second = panel->canelButton()->geometry();
    const QRect main = panel->button()->geometry();
    EXPECT_LE(image.right(), heading.left());
    EXPECT_LE(heading.bottom(), message.top());
    EXPECT_LE(message.bottom(), main.top());
    EXPECT_LE(second.right(), main.left());
    EXPECT_EQ(second.top(), main.top());

    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(panel->panel()->grab().save(folder + QStringLiteral("/DialogPanel.png")));
}
