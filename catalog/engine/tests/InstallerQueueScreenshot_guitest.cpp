/*
 * Drives five fake items through an installer queue into five different states and saves a picture
 * of the queue's pane as a PNG. Items join one at a time, and each of the first three ends or
 * turns pending so that the next can start; the fourth stays running and holds the fifth back. The
 * picture is taken only after the rows show their states, since those updates arrive while the
 * test waits.
 */
#include "catalog/engine/tests/QueueFixture.h"

#include "catalog/sdk/LocalizedStrings.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>

namespace ovane::testing {
namespace {

using zuno::testing::waitUntil;

// The pane with a row in each state, saved for a look at the layout.
TEST_F(QueueTest, ScreenshotOfThePaneWithEveryKindOfRow)
{
    const QStringList names = {"Firefox", "Office Suite", "Printer Drivers", "Security Update",
                               "Chat Client"};
    QList<std::shared_ptr<FakeQueueItem>> items;
    for (int i = 0; i < names.size(); ++i) {
        items << item(i + 1);
        items.last()->setName(names.at(i));
    }
    const auto runAndEnd = [&](int index, const std::function<void(FakeQueueItem &)> &end) {
        queue->addProcess(items.at(index));
        ASSERT_TRUE(ran(*items.at(index)));
        end(*items.at(index));
    };
    runAndEnd(0, [](FakeQueueItem &i) { i.end(); });
    runAndEnd(1, [](FakeQueueItem &i) {
        i.errorText = QStringLiteral("Error: the installer failed");
        i.end();
    });
    runAndEnd(2, [](FakeQueueItem &i) { i.turnPending(); });
    row(2)->safeKill();
    // Never ended, so the last item added below stays waiting behind it.
    runAndEnd(3, [](FakeQueueItem &i) { i.percent = 40.0; });
    row(3)->notifyProgressChange();
    queue->addProcess(items.at(4));

    const auto pane = queue->plugin();
    QWidget *view = pane->backingView();
    view->resize(360, 5 * 35 + 4);
    view->show();
    ASSERT_TRUE(waitUntil([&] {
        // The bar counts in tenths of a percent: the item's 40.0 shows as 400.
        return row(2)->hasFinished() && row(1)->hasFinished() &&
               row(2)->statusLabelView()->text().endsWith(
                   localizedString(QStringLiteral("PROCESS_CANCELLED"))) &&
               row(3)->progressIndicator()->value() == 400;
    }));
    pane->refreshTable();
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(row(i)->labelView()->text(), names.at(i));

    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/installer_queue.png");
    ASSERT_TRUE(view->grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
}

} // namespace
} // namespace ovane::testing
