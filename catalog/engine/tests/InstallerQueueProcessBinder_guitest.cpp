/*
 * Checks one row of the installer queue as the user meets it: its look in each state, its bar,
 * name and icon, the outcome text, the dialogs and its layout. A test changes the scripted item,
 * then tells the row through a notify call, binds it to a cell, or ends the item, and compares the
 * row's views with what is expected. Changes that reach the views later are polled, while those
 * due within the call are checked at once. Table-driven tests on one queue rely on ended rows
 * staying listed, so item id n is found at row n - 1.
 */
#include "catalog/engine/tests/QueueFixture.h"

#include "catalog/engine/InstallerQueueCell.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "testing/Contrast.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace ovane::testing {
namespace {

using zuno::ZUNOError;
using zuno::testing::waitUntil;

// Expectations go through the same lookup as the interface, so they do not depend on the wording.
// Placeholders stay in the text, and callers fill them with arg().
QString text(const char *key)
{
    return localizedString(QString::fromLatin1(key));
}

// Both item handles are null until a test or startTwo sets them, so a test that adds one item must
// not touch second.
class RowTest : public QueueTest {
protected:
    DialogPanelController &panel() { return *services.dialog_panel(); }
    bool statusEndsWith(const InstallerQueue::Row &shown, const QString &outcome)
    {
        // Compares just the tail after a comma, as the text in front of the outcome is not fixed
        // by these tests. The label is read afresh at each poll, and the result is false if the
        // outcome does not show in time.
        return waitUntil(
            [&] { return shown->statusLabelView()->text().endsWith(QStringLiteral(", ") + outcome); });
    }
    // A running first row and a waiting second one.
    void startTwo()
    {
        first = add(1);
        second = add(2);
        ASSERT_TRUE(ran(*first));
    }
    std::shared_ptr<FakeQueueItem> first;
    std::shared_ptr<FakeQueueItem> second;
};

TEST_F(RowTest, EachStateHasItsLook)
{
    startTwo();
    const auto running = row(0);
    const auto waiting = row(1);
    // The bar appears some time after the run starts, so the "running" case must not be checked
    // before this.
    ASSERT_TRUE(waitUntil([&] { return !running->progressIndicator()->isHidden(); }));
    struct Case {
        const char *state;
        InstallerQueue::Row shown;
        bool waiting, pending, finished, barShown;
        QString status;
    };
    // The bar and the status text take turns: one flag gives the expected visibility of both. A
    // null status skips the text comparison, which the finished case uses because its text was
    // already matched by its ending.
    const auto check = [](const Case &c) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(c.shown->isWaiting(), c.waiting);
        EXPECT_EQ(c.shown->isPending(), c.pending);
        EXPECT_EQ(c.shown->hasFinished(), c.finished);
        EXPECT_EQ(!c.shown->progressIndicator()->isHidden(), c.barShown);
        EXPECT_EQ(!c.shown->statusLabelView()->isHidden(), !c.barShown);
        if (!c.status.isNull()) {
            EXPECT_EQ(c.shown->statusLabelView()->text(), c.status);
        }
    };
    check({"waiting", waiting, true, false, false, false, text("PROCESS_WAITING")});
    check({"running", running, false, false, false, true, QStringLiteral("")});
    first->turnPending();
    // The second item's start shows that the queue has taken in the pending state, so the first
    // row can be checked for it.
    ASSERT_TRUE(ran(*second));
    check({"pending", running, false, true, false, true, QStringLiteral("")});
    first->end();
    ASSERT_TRUE(statusEndsWith(running, text("PROCESS_SUCCEEDED")));
    check({"finished", running, false, false, true, false, QString()});
}

// From 0 to below 100 the bar runs over 0..1000 in tenths of a percent, so 99.5 gives 995. Both -1
// and 100 give a maximum of 0, which Qt draws as a busy bar.
TEST_F(RowTest, TheBarIsDeterminateOnlyFromZeroToBelowFull)
{
    first = add(1);
    ASSERT_TRUE(ran(*first));
    const auto shown = row(0);
    struct Case {
        double percent;
        bool indeterminate;
        int value;
    };
    for (const Case &c :
         {Case{-1.0, true, 0}, Case{0.0, false, 0}, Case{99.5, false, 995}, Case{100.0, true, 0}}) {
        SCOPED_TRACE(c.percent);
        first->percent = c.percent;
        // Earlier reports are dropped so that last() below is the one this percentage caused. It
        // is read without waiting, so it has to be posted within notifyProgressChange(), whereas
        // the bar may follow later.
        clearPosted();
        shown->notifyProgressChange();
        // The status item takes the running item's percentage from the notification.
        const auto reports = posted(UpdateProgressStatusNotification);
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last().object, first.get());
        EXPECT_EQ(reports.last().value, QVariant(c.percent));
        QProgressBar *bar = shown->progressIndicator();
        EXPECT_TRUE(waitUntil([&] {
            return c.indeterminate ? bar->maximum() == 0 : bar->maximum() == 1000 && bar->value() == c.value;
        })) << "range 0.."
            << bar->maximum() << ", value " << bar->value();
    }
}

TEST_F(RowTest, WithoutNameOrIconTheRowFallsBackAfterHalfwayOrManyBinds)
{
    struct Case {
        const char *why;
        int bindsBefore;
        double percentThen;
    };
    // Each case crosses one limit and stays clear of the other: 50.5 % comes after a single bind,
    // and the 201 binds come with the percentage still at -1.
    for (const Case &c : {Case{"above 50 %", 1, 50.5}, Case{"more than 200 binds", 201, -1.0}}) {
        SCOPED_TRACE(c.why);
        auto nameless = std::make_shared<FakeQueueItem>(42, log);
        // The row is made without a queue or pane, so no table refresh adds binds to the ones
        // counted here.
        const auto shown = InstallerQueueProcessBinder::initWithProcess(nameless);
        InstallerQueueCell cell;
        for (int i = 0; i < c.bindsBefore; ++i)
            shown->bindWithCell(cell);
        // After 1 or even 201 binds there is still no fallback. It takes the notify and the one
        // further bind below to bring it.
        EXPECT_TRUE(shown->label().isNull()) << "not before the limit";
        EXPECT_TRUE(shown->image().isNull());
        nameless->percent = c.percentThen;
        shown->notifyProgressChange();
        shown->bindWithCell(cell);
        EXPECT_EQ(shown->label(), QStringLiteral("Ovane Mac App #42"));
        EXPECT_EQ(shown->labelView()->text(), QStringLiteral("Ovane Mac App #42")) << "in the same bind";
        EXPECT_EQ(shown->image(), services.images.value(QStringLiteral("Package.icns")));
        // The fallback name shows in the bind that sets it, but the icon's view is looked for only
        // after one more bind.
        shown->bindWithCell(cell);
        EXPECT_NE(qobject_cast<QLabel *>(shown->displayView()), nullptr) << "the icon replaces the spinner";
    }
}

TEST_F(RowTest, ABelatedNameAndIconReplaceTheSpinnerAtTheNextBind)
{
    first = add(1);
    const auto shown = row(0);
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    first->setName(QStringLiteral("Firefox"));
    first->setImage(icon);
    shown->notifyChange(); // as the item calls it once the fetch is done
    // The row has the new name as soon as notifyChange() returns, while its label view is checked
    // after the next bind.
    EXPECT_EQ(shown->label(), QStringLiteral("Firefox"));
    InstallerQueueCell cell;
    shown->bindWithCell(cell);
    EXPECT_EQ(shown->labelView()->text(), QStringLiteral("Firefox"));
    EXPECT_EQ(cell.backingView(), shown->backingView());
    // The type of the view tells icon from spinner, since the icon is shown in a QLabel. The
    // assertion also stops the test before the geometry of a wrong view is taken for the icon's.
    ASSERT_NE(qobject_cast<QLabel *>(shown->displayView()), nullptr);
    EXPECT_EQ(shown->displayView()->geometry(), QRect(5, 5, 25, 25));
}

// A row listed in a shown pane before its name is known: nothing redraws the table when it ends,
// and the name it has by then shows all the same.
TEST_F(RowTest, AnEndedRowShowsItsNameWithoutAnotherRefresh)
{
    QWidget *pane = queue->plugin()->view();
    pane->resize(340, 400);
    // A child widget counts as visible only if its ancestors are shown, so the isVisible() checks
    // below need the pane on screen.
    pane->show();
    struct Case {
        const char *why;
        QString lateName; // given to the item after the row was listed, without a fetch's call
        std::optional<ZUNOError> error;
        QString shown;
    };
    const Case cases[] = {
        {"failed without a name", QString(), ZUNOError(ItemErrorDomain, 99),
         QStringLiteral("Ovane Mac App #1")},
        {"succeeded without a name", QString(), std::nullopt, QStringLiteral("Ovane Mac App #2")},
        {"named while it ran", QStringLiteral("Office Suite"), std::nullopt, QStringLiteral("Office Suite")},
    };
    qint64 id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Built directly rather than with add(), whose items already carry a name such as "Item
        // 1". This one has none, so the label starts out empty.
        const auto nameless = std::make_shared<FakeQueueItem>(++id, log);
        queue->addProcess(nameless);
        ASSERT_TRUE(ran(*nameless));
        const auto shown = row(int(id - 1));
        ASSERT_TRUE(waitUntil([&] { return shown->backingView()->isVisible(); }));
        EXPECT_EQ(shown->labelView()->text(), QString());
        // Only the third case sets a name, and without a notify call, so the row has to pick it up
        // by itself when it ends. The other two fall back to the type and id, as in "Ovane Mac App
        // #2".
        if (!c.lateName.isNull())
            nameless->setName(c.lateName);
        nameless->end(c.error);
        EXPECT_TRUE(waitUntil([&] { return shown->labelView()->text() == c.shown; }))
            << shown->labelView()->text().toStdString();
        EXPECT_TRUE(shown->labelView()->isVisible());
        // A row that ends with an error can bring up the dialog, which must not stay in the way of
        // the next case.
        if (panel().isActive())
            panel().hide();
    }
}

TEST_F(RowTest, TheOutcomeDecidesTheCompletedTextAndColour)
{
    // reason: the status text's tool tip, which says why a failed row failed. Red or grey, each
    // dark enough to read in the status line's small type on the pane's white.
    enum class Hue { Red, Grey };
    struct Case {
        const char *name;
        std::function<void(FakeQueueItem &)> end;
        QString outcome;
        Hue hue;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"item's prompt cancelled",
         [](FakeQueueItem &i) {
             // The item ends without an error, but its message equals the cancelled text, and that
             // alone makes the row read as cancelled. No reason is shown for it.
             i.setErrorMsg(text("PROCESS_CANCELLED"));
             i.end();
         },
         text("PROCESS_CANCELLED"), Hue::Red, QString()},
        {"error", [](FakeQueueItem &i) { i.end(ZUNOError(ItemErrorDomain, 99)); }, text("PROCESS_FAILED"),
         Hue::Red, ZUNOError(ItemErrorDomain, 99).localizedDescription()},
        {"error text",
         [](FakeQueueItem &i) {
             // The same text is expected back as the tool tip, so the user can read why the row
             // failed without a dialog.
             i.errorText = QStringLiteral("Error: boom");
             i.end();
         },
         text("PROCESS_FAILED"), Hue::Red, QStringLiteral("Error: boom")},
        {"good", [](FakeQueueItem &i) { i.end(); }, text("PROCESS_SUCCEEDED"), Hue::Grey, QString()},
    };
    qint64 id = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = add(++id);
        ASSERT_TRUE(ran(*made));
        c.end(*made);
        const auto shown = row(int(id - 1));
        ASSERT_TRUE(statusEndsWith(shown, c.outcome));
        queue->plugin()->refreshTable(); // drawn in the table, as the user sees it
        const QLabel *status = shown->statusLabelView();
        // The colour is taken from the palette role the label really paints with, after the table
        // was refreshed, so a colour changed by the table would be caught.
        const QColor colour = status->palette().color(status->foregroundRole());
        // Hues are tested by proportion, not by exact value: red must be more than twice green
        // with green equal to blue, and grey needs all three equal.
        if (c.hue == Hue::Red)
            EXPECT_TRUE(colour.red() > 2 * colour.green() && colour.green() == colour.blue())
                << colour.name().toStdString();
        else
            EXPECT_TRUE(colour.red() == colour.green() && colour.green() == colour.blue())
                << colour.name().toStdString();
        EXPECT_GE(zuno::testing::contrastRatio(colour, Qt::white), zuno::testing::ReadableContrast)
            << colour.name().toStdString();
        EXPECT_EQ(status->toolTip(), c.reason);
        if (panel().isActive())
            panel().hide();
    }
}

// The code picks the texts, as domain and error message are the same in all cases. 20 shows the
// error's own message, 30 has its own heading and names the item, and 7 stands for other codes,
// where "No answer" gives way to the generic body.
TEST_F(RowTest, TheErrorDialogFollowsTheErrorCode)
{
    struct Case {
        qint64 code;
        QString heading;
        QString message;
    };
    const QString failed = text("FAILED_TO_RUN").arg(QStringLiteral("Item 1"));
    for (const Case &c :
         {Case{20, text("HEADING_ENCOUNTERED_PROBLEM").arg("Ovane"), QStringLiteral("No answer")},
          Case{30, text("POLICY_RUN_ERROR_HEADING"), failed},
          Case{7, text("HEADING_ENCOUNTERED_PROBLEM").arg("Ovane"), text("BODY_GENERIC_PROBLEM")}}) {
        SCOPED_TRACE(c.code);
        // A new queue for each case lets id 1 be used again, so the expected text with "Item 1"
        // fits every time.
        queue = InstallerQueueDelegate::create();
        const auto made = add(1);
        ASSERT_TRUE(ran(*made));
        made->end(ZUNOError::withMessage(QStringLiteral("any domain"), c.code, QStringLiteral("No answer")));
        ASSERT_TRUE(waitUntil([&] { return panel().isActive(); }));
        EXPECT_EQ(panel().heading()->text(), c.heading);
        EXPECT_EQ(panel().message()->text(), c.message);
        EXPECT_EQ(panel().reason(), DialogPanelReason::ItemFailed);
        panel().button()->click();
        ASSERT_TRUE(waitUntil([&] { return !panel().isActive(); })) << "hidden on click";
    }
}

// An end without an error but with an error text still leaves an error on the row: code 10 in the
// item domain, with the text as its description.
TEST_F(RowTest, AnErrorTextFailsTheRowWithoutADialog)
{
    first = add(1);
    ASSERT_TRUE(ran(*first));
    first->errorText = QStringLiteral("Error: the installer failed");
    first->end();
    ASSERT_TRUE(waitUntil([&] { return row(0)->hasFinished(); }));
    const auto error = row(0)->error();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain(), ItemErrorDomain);
    EXPECT_EQ(error->code(), 10);
    EXPECT_EQ(error->localizedDescription(), QStringLiteral("Error: the installer failed"));
    // A dialog could come up later than the finished state, so its absence is checked only after a
    // pause.
    settle();
    EXPECT_FALSE(panel().isActive());
}

TEST_F(RowTest, ASuccessfulRowZoomsToFullBeforeItReadsSucceeded)
{
    first = item(1);
    // Set before the item is added, because run() reads it to decide whether to start the updater,
    // and without one there would be no progress model for the zoom.
    first->withProgress = true;
    queue->addProcess(first);
    ASSERT_TRUE(ran(*first));
    first->end();
    // end() has returned, yet the row is still unfinished. Code that follows an item's end must
    // therefore wait for the row and not take the item's word for it.
    EXPECT_FALSE(row(0)->hasFinished()) << "the zoom runs first";
    ASSERT_TRUE(statusEndsWith(row(0), text("PROCESS_SUCCEEDED")));
    // The updater's end is posted beside the status text's: it follows soon after.
    EXPECT_TRUE(waitUntil([&] { return !first->progressUpdater()->isStarted(); }));
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->reloads == 1; })) << "the page's item list";
}

TEST_F(RowTest, StoppingARunningRowAsksFirst)
{
    startTwo();
    const auto running = row(0);
    // safeKill() on a running row only puts the question. The log shows that nothing is killed
    // until it is answered.
    running->safeKill();
    ASSERT_TRUE(panel().isActive());
    EXPECT_EQ(panel().heading()->text(), text("HEADING_STOP_PROCESS").arg(QStringLiteral("Item 1")));
    // The answers sit the other way round than the accessors suggest: button() keeps the item
    // running and canelButton() stops it.
    EXPECT_EQ(panel().button()->text(), QStringLiteral("No"));
    EXPECT_EQ(panel().canelButton()->text(), QStringLiteral("Yes"));

    panel().button()->click(); // "No"
    ASSERT_TRUE(waitUntil([&] { return !panel().isActive(); }));
    EXPECT_FALSE(running->hasFinished());
    EXPECT_TRUE(log->matching(QStringLiteral("kill")).isEmpty());

    // A "No" leaves nothing behind that blocks a later stop: the question comes up again and can
    // now be answered with "Yes".
    running->safeKill();
    ASSERT_TRUE(panel().isActive());
    panel().canelButton()->click(); // "Yes"
    ASSERT_TRUE(statusEndsWith(running, text("PROCESS_CANCELLED")));
    EXPECT_TRUE(running->wasKilled());
    EXPECT_EQ(log->matching(QStringLiteral("kill")), QStringList({"kill 1"}));
    ASSERT_TRUE(ran(*second)) << "the next row starts";
    EXPECT_FALSE(panel().isActive());
}

TEST_F(RowTest, StoppingAPendingRowLeavesAnotherDialogShowing)
{
    startTwo();
    first->turnPending();
    ASSERT_TRUE(ran(*second));
    // Stands in for the owner of an unrelated dialog and counts the answers that reach it.
    struct Answer : DialogPanelButtonAction {
        void buttonClicked(QObject *, int) override { ++clicks; }
        int clicks = 0;
    };
    const auto answer = std::make_shared<Answer>();
    DialogRequest prompt;
    prompt.heading = QStringLiteral("Accept the invitation");
    prompt.buttonTitle = QStringLiteral("Accept");
    // The panel must stay up so that the test, not a click, decides how long the other dialog is
    // there while the row is stopped.
    prompt.hideOnClick = false;
    prompt.delegate = answer;
    panel().show(prompt);

    row(0)->safeKill();
    ASSERT_TRUE(statusEndsWith(row(0), text("PROCESS_CANCELLED")));
    EXPECT_EQ(log->matching(QStringLiteral("kill")), QStringList({"kill 1"}));
    EXPECT_TRUE(panel().isActive());
    EXPECT_EQ(panel().heading()->text(), QStringLiteral("Accept the invitation"));
    // Still -1, so stopping the row has not answered the other dialog on the user's behalf.
    EXPECT_EQ(panel().lastClickedButton(), -1);
    panel().button()->click();
    EXPECT_EQ(answer->clicks, 1) << "the other dialog's answer still arrives";
    EXPECT_FALSE(row(1)->hasFinished()) << "the running row is not disturbed";
}

TEST_F(RowTest, CancellingAWaitingOrFinishedRowRemovesIt)
{
    startTwo();
    // A waiting row goes at once: the count drops from 2 to 1 within the call, with no question
    // asked.
    row(1)->safeKill();
    EXPECT_EQ(queue->plugin()->count(), 1);
    EXPECT_TRUE(log->matching(QStringLiteral("kill")).isEmpty())
        << "no stop request for a row that never ran";
    first->end();
    ASSERT_TRUE(waitUntil([&] { return row(0)->hasFinished(); }));
    // The first item's end would normally start the next row. The removed item stays at 0 runs
    // because it is no longer in the list.
    EXPECT_EQ(second->runs, 0);

    row(0)->safeKill();
    EXPECT_EQ(queue->plugin()->count(), 0);
    EXPECT_FALSE(panel().isActive());
}

// The parts hang on the right edge. At width 400 the bar starts at 400 - 300 = 100 and the button
// at 400 - 30 = 370. At 330 the bar would start at 30, so it is held at 40 and narrowed to 330 -
// 50 - 40 = 240.
TEST_F(RowTest, PartsFollowTheRowsWidth)
{
    first = add(1);
    const auto shown = row(0);
    // Shown in a parent, as in the pane's table: a shown child is laid out at once.
    QWidget host;
    host.show();
    shown->backingView()->setParent(&host);
    shown->backingView()->show();
    struct Case {
        int width;
        QRect label, bar, button;
    };
    // Narrower than 340 (as in the downloads popover), the bar and the status text stay right
    // of the icon place, where the name begins.
    for (const Case &c : {Case{340, {40, 0, 300, 23}, {40, 14, 250, 20}, {310, 9, 16, 16}},
                          Case{400, {40, 0, 360, 23}, {100, 14, 250, 20}, {370, 9, 16, 16}},
                          Case{330, {40, 0, 290, 23}, {40, 14, 240, 20}, {300, 9, 16, 16}}}) {
        SCOPED_TRACE(c.width);
        shown->backingView()->resize(c.width, 35);
        EXPECT_EQ(shown->labelView()->geometry(), c.label);
        EXPECT_EQ(shown->progressIndicator()->geometry(), c.bar);
        // The status text has the bar's rectangle because the two are not shown together.
        EXPECT_EQ(shown->statusLabelView()->geometry(), c.bar);
        EXPECT_EQ(shown->cancelButton()->geometry(), c.button);
        EXPECT_EQ(shown->displayView()->geometry(), QRect(5, 5, 25, 25));
    }
}

} // namespace
} // namespace ovane::testing
