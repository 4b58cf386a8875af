// The toolbar's status item as plain state: the bar's starts and moves, the label's rules,
// the stops, page loads against item progress and the demonstration sequence.
#include "catalog/app/StatusItemModel.h"

#include <gtest/gtest.h>

using ovane::StatusItemModel;

namespace {

// Drives StatusItemModel through its public calls and reads text, bar and icon back at once, with
// no widget, event loop or thread. Indicator starts and stops, item progress and page load
// progress all write to the same state, and while a page load runs, item progress is shut out.
// Expected values rest on what the earlier calls left behind, so the order of calls within a test
// matters. The text below goes along with each page load and shows only when no item's text is
// there already.
const QString kLoading = QStringLiteral("Loading...");

TEST(StatusItemModel, startingTheBar)
{
    struct Case {
        double percent;
        bool indeterminate;
        double value;
    };
    // Only a percent strictly between 0 and 100 gives a measured bar. Both bounds and everything
    // outside turn it indeterminate at 100, so 150 is not clamped to a full measured bar, while
    // 0.5 is kept as it is.
    const Case cases[] = {{0, true, 100},   {100, true, 100},  {-1, true, 100},
                          {150, true, 100}, {0.5, false, 0.5}, {99.9, false, 99.9}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.percent);
        StatusItemModel model;
        model.startProgressBarPercent(each.percent);
        EXPECT_EQ(model.barIndeterminate(), each.indeterminate);
        EXPECT_DOUBLE_EQ(model.barValue(), each.value);
        EXPECT_TRUE(model.barAnimating());
        EXPECT_TRUE(model.barVisible());
        // The icon gives way to the bar: a start shows one and hides the other.
        EXPECT_FALSE(model.iconVisible());
    }
}

TEST(StatusItemModel, theBarMovesOnlyForward)
{
    StatusItemModel model;
    model.startProgressBarPercent(40);
    // Neither 30, below the current 40, nor an equal 40 changes the bar.
    model.moveProgressBarTo(30);
    model.moveProgressBarTo(40);
    EXPECT_DOUBLE_EQ(model.barValue(), 40);
    model.startProgressBarPercent(-1); // indeterminate at 100
    // The indeterminate bar stands at 100, so 60 counts as a step back and is dropped. Only after
    // the reset does the same 60 count as forward, and that move also makes the bar measured.
    model.moveProgressBarTo(60);
    EXPECT_TRUE(model.barIndeterminate());
    model.resetProgressBar();
    model.moveProgressBarTo(60);
    EXPECT_FALSE(model.barIndeterminate());
    EXPECT_DOUBLE_EQ(model.barValue(), 60);
}

TEST(StatusItemModel, updateLabelIgnoresTheSameAndBlankTextsButShowsTheLabel)
{
    // The same text, an empty one and one of white space only: each leaves the text alone but
    // still swaps the icon for the label.
    for (const QString &text : {QStringLiteral("Installing"), QStringLiteral(""), QStringLiteral(" \n\t ")}) {
        SCOPED_TRACE(text.toStdString());
        StatusItemModel model;
        model.updateLabel(QStringLiteral("Installing"));
        // Stopping without clearing brings the icon back and keeps the text, which gives the next
        // update something to hide.
        model.stopIndicatorAndClearLabel(false);
        ASSERT_TRUE(model.iconVisible());
        model.updateLabel(text);
        EXPECT_EQ(model.text(), QStringLiteral("Installing"));
        EXPECT_FALSE(model.iconVisible());
        EXPECT_TRUE(model.labelVisible());
    }
}

TEST(StatusItemModel, stopsKeepOrClearTheLabel)
{
    StatusItemModel model;
    model.startIndicator(QStringLiteral("Installing Printers"), 30);
    model.startIndicator(QString(), 50); // a null text keeps it
    EXPECT_EQ(model.text(), QStringLiteral("Installing Printers"));
    model.stopIndicatorAndClearLabel(false);
    EXPECT_EQ(model.text(), QStringLiteral("Installing Printers"));
    EXPECT_TRUE(model.labelVisible());
    EXPECT_FALSE(model.barVisible());
    EXPECT_FALSE(model.barAnimating());
    // Indeterminate at -1 is the stopped state, below every percent, so any later progress counts
    // as forward.
    EXPECT_TRUE(model.barIndeterminate());
    EXPECT_DOUBLE_EQ(model.barValue(), -1);
    EXPECT_TRUE(model.iconVisible());
    model.stopIndicatorAndClearLabel(true);
    EXPECT_EQ(model.text(), QStringLiteral(""));
    EXPECT_FALSE(model.labelVisible());
}

TEST(StatusItemModel, aPageLoadTakesTheBarOverFromItemsUntilItEnds)
{
    StatusItemModel model;
    // The result tells whether this call ended the load: false while it starts or runs, true once
    // it finishes.
    EXPECT_FALSE(model.webProgress(10, kLoading)); // started, from idle
    EXPECT_EQ(model.text(), kLoading);
    EXPECT_TRUE(model.updatingPageStatus());
    model.itemProgress(80.0); // ignored during the load
    EXPECT_DOUBLE_EQ(model.barValue(), 10);
    EXPECT_FALSE(model.webProgress(60, kLoading));
    EXPECT_FALSE(model.webProgress(40, kLoading)); // never back
    EXPECT_DOUBLE_EQ(model.barValue(), 60);
    // During a load, 0 means the end and not a step back from 60.
    EXPECT_TRUE(model.webProgress(0, kLoading)); // finished: cleared and idle
    EXPECT_FALSE(model.updatingPageStatus());
    EXPECT_EQ(model.text(), QStringLiteral(""));
    EXPECT_TRUE(model.iconVisible());
    model.itemProgress(80.0);
    EXPECT_DOUBLE_EQ(model.barValue(), 80);
    model.itemProgress(std::nullopt); // the queue finished: the text stays
    EXPECT_FALSE(model.barVisible());
}

TEST(StatusItemModel, aLoadStartingOverARunningItemKeepsItsText)
{
    StatusItemModel model;
    model.startIndicator(QStringLiteral("Installing Printers"), 30);
    // The item's text wins over the loading text, but the bar now belongs to the load and goes
    // from 30 to 50.
    EXPECT_FALSE(model.webProgress(50, kLoading));
    EXPECT_EQ(model.text(), QStringLiteral("Installing Printers"));
    EXPECT_DOUBLE_EQ(model.barValue(), 50);
}

TEST(StatusItemModel, demonstrationSequenceCycles)
{
    struct Step {
        const char *text;
        bool barVisible;
        bool indeterminate;
        double value;
    };
    // The fifth step is indeterminate at 0, a state that startProgressBarPercent does not give,
    // since it turns 0 into 100. The last step is the stopped state with the text cleared.
    const Step steps[] = {{"Hey!", true, true, 100},
                          {"Stop it!", true, false, 20},
                          {"Seriously!", true, false, 80},
                          {"Fine...", true, true, 100},
                          {"Now look what happened", true, true, 0},
                          {"This again...", true, false, 90},
                          {"", false, true, -1}};
    StatusItemModel model;
    // One model runs through both rounds, so the second starts from what the seventh call left and
    // shows that the sequence wraps.
    for (int round = 0; round < 2; ++round) {
        for (const Step &step : steps) {
            SCOPED_TRACE(testing::Message() << "round " << round << ": " << step.text);
            model.testProgAndLabel();
            EXPECT_EQ(model.text(), QString::fromUtf8(step.text));
            EXPECT_EQ(model.barVisible(), step.barVisible);
            EXPECT_EQ(model.barIndeterminate(), step.indeterminate);
            EXPECT_DOUBLE_EQ(model.barValue(), step.value);
        }
        EXPECT_EQ(model.testingValue(), 0);
    }
}

} // namespace
