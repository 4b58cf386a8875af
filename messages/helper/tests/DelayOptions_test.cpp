// Delay choices, the countdown's texts and timing, and the progress file, with a manual clock.

#include "messages/helper/ChangeCounterLabel.h"
#include "messages/helper/DelayOptions.h"
#include "messages/helper/TempReader.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno::helper;

TEST(DelayOptions, PiecesAtEverySingleBlankAndComma)
{
    const struct {
        QString text;
        QStringList pieces;
    } cases[] = {
        {"0 300 3600", {"0", "300", "3600"}},
        {"60, 120", {"60", "120"}},
        {"60  120", {"60", "", "120"}},
        {" 60 ", {"", "60", ""}},
        {"abc", {"abc"}},
        // Commas alone separate too: never one "Start now" for a whole list.
        {"0,300,3600", {"0", "300", "3600"}},
        {"300,600,", {"300", "600"}},
        {"60,,120", {"60", "", "120"}},
        {",", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseStringForInt(c.text), c.pieces) << c.text.toStdString();
    EXPECT_EQ(convertToStrings({"60,", "", "abc"}), QStringList({"1 minute ", "Start now", "Start now"}));
    EXPECT_EQ(convertToStrings(parseStringForInt("300,3600")), QStringList({"5 minutes ", "1 hour "}));
}

TEST(DelayOptions, Titles)
{
    const struct {
        int seconds;
        QString title;
    } cases[] = {
        {0, "Start now"},
        {1, "1 second"},
        {59, "59 seconds"},
        {60, "1 minute "},
        {90, "1 minute 30 seconds"},
        {120, "2 minutes "},
        {300, "5 minutes "},
        {3600, "1 hour "},
        {5400, "1 hour 30 minutes "},
        {7200, "2 hours "},
        {86400, "1 day "},
        {90061, "1 day 1 hour 1 minute 1 second"},
        {604800, "1 week "},
        {1209600, "2 weeks "},
        {-5, "-5 seconds"},
        {-1, "-1 seconds"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(delayTitle(c.seconds), c.title) << c.seconds;
}

TEST(ChangeCounterLabel, TimeInWordsAndPadding)
{
    const struct {
        int seconds;
        QString words;
    } cases[] = {
        {3725, "1 hour, 2 minutes, 5 seconds"},
        {7322, "2 hours, 2 minutes, 2 seconds"},
        {3601, "1 hour, 1 second"},
        {299, "4 minutes, 59 seconds"},
        {60, "1 minute"},
        {1, "1 second"},
        {0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeCounterLabel::humanReadableTime(c.seconds), c.words) << c.seconds;
    EXPECT_EQ(ChangeCounterLabel::padTimeWithExtraZero(5), "05");
    EXPECT_EQ(ChangeCounterLabel::padTimeWithExtraZero(0), "00");
    EXPECT_EQ(ChangeCounterLabel::padTimeWithExtraZero(42), "42");
    EXPECT_EQ(ChangeCounterLabel::padTimeWithExtraZero(123), "123");
}

TEST(ChangeCounterLabel, LabelTexts)
{
    const struct {
        int time;
        QString prompt;
        bool inPrompt;
        QString text;
    } cases[] = {
        {300, "Please make selection in ", false, "Please make selection in 00:05:00"},
        {7200, "Please make selection in ", false, "Please make selection in 2:00:00"},
        {3725, "", false, "1:02:05"},
        {59, "Left: ", false, "Left: 00:00:59"},
        {299, "Restart in %@", true, "Restart in 4 minutes, 59 seconds"},
        {299, "%@ and %@", true, "4 minutes, 59 seconds and %@"},
        {10, "100% sure %d %s", true, "100% sure %d %s"},
    };
    for (const auto &c : cases) {
        ChangeCounterLabel counter(nullptr, c.time, [] {});
        counter.setPromptMessage(c.prompt);
        counter.setCountInPrompt(c.inPrompt);
        EXPECT_EQ(counter.labelText(), c.text) << c.prompt.toStdString() << c.time;
    }
}

TEST(ChangeCounterLabel, TheTimeIsUpAfterItsSeconds)
{
    zuno::testing::ManualClock clock;
    for (bool withLabel : {true, false}) {
        int ended = 0;
        ChangeCounterLabel counter(nullptr, 3, [&] { ++ended; });
        withLabel ? counter.start() : counter.startWithoutLabel();
        clock.advance(2999);
        EXPECT_EQ(ended, 0) << withLabel;
        clock.advance(1);
        EXPECT_EQ(ended, 1) << withLabel;
        clock.advance(10000);
        EXPECT_EQ(ended, 1) << withLabel;
    }
    int ended = 0;
    ChangeCounterLabel none(nullptr, -4, [&] { ++ended; });
    none.start();
    EXPECT_EQ(ended, 1) << "at once when no time is left";
}

TEST(TempReader, AdvancesByRisesOnlyAndStopsAt100)
{
    zuno::testing::ScopedTempRoot root;
    zuno::testing::ManualClock clock;
    const QString path = root.path() + "/progress";
    TempReader reader(nullptr, path, "bar");
    reader.startProgressBar();
    EXPECT_EQ(reader.value(), 0) << "missing file";
    const struct {
        QByteArray content;
        double value;
    } steps[] = {{"30", 30}, {"20\n", 30}, {"50 percent", 60}, {"abc", 60}, {"100", 160}, {"200", 160}};
    for (const auto &step : steps) {
        root.writeFile("progress", step.content);
        clock.advance(2000);
        EXPECT_EQ(reader.value(), step.value) << step.content.constData();
    }
    EXPECT_EQ(TempReader::parseFile(root.path() + "/missing"), 0);
}

TEST(TempReader, AFifoOrALinkInTheFilesPlaceReadsAsZeroAtOnce)
{
    zuno::testing::ScopedTempRoot root;
    root.writeFile("target", "70");
    ASSERT_TRUE(QFile::link(root.path() + "/target", root.path() + "/link"));
    const QString fifo = root.path() + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(TempReader::parseFile(root.path() + "/link"), 0);
    auto reading = std::async(std::launch::async, [&fifo] { return TempReader::parseFile(fifo); });
    const bool ended = zuno::testing::waitUntil(
        [&] { return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!ended) {
        // Opened for writing, the FIFO lets the hanging reader go.
        QFile writer(fifo);
        writer.open(QIODevice::WriteOnly);
    }
    ASSERT_TRUE(ended) << "the reader waited for a writer";
    EXPECT_EQ(reading.get(), 0);
}
