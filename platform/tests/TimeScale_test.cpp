// The test kit's time scale (testing/Wait.h), read by copies of this program run with each value.
#include "testing/ChildLines.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

// Also run by the next test in a copy of this program: a wait that never holds lasts its bound
// stretched, and the scale is printed for the caller to compare.
TEST(TimeScale, AWaitThatNeverHoldsLastsItsStretchedBound)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(zuno::testing::waitUntil([] { return false; }, 100ms));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, zuno::testing::scaled(100ms));
    std::printf("time scale %g\n", zuno::testing::timeScale());
}

TEST(TimeScale, TheScaleIsANumberOfAtLeastOneAndAnythingElseStopsTheProgram)
{
    const struct {
        const char *value;
        std::optional<QString> scale; // nothing: refused
    } cases[] = {
        {"", "1"}, {"2.5", "2.5"}, {"0.5", std::nullopt}, {"abc", std::nullopt}, {"1e1", std::nullopt},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.value);
        zuno::testing::ChildLines run(
            QStringLiteral("/usr/bin/env"),
            {QStringLiteral("ZUNO_TEST_TIME_SCALE=") + each.value, QCoreApplication::applicationFilePath(),
             QStringLiteral("--gtest_filter=TimeScale.AWaitThatNeverHoldsLastsItsStretchedBound")});
        const std::optional<int> status = run.waitForExit(60s);
        if (!each.scale) {
            const QByteArray message = QByteArray("ZUNO_TEST_TIME_SCALE must be a number of at least 1 "
                                                  "(\"2\", \"1.5\"), not \"") +
                                       each.value + "\"\n";
            EXPECT_EQ(status, 2);
            EXPECT_TRUE(run.standardError().contains(message)) << run.standardError().constData();
            continue;
        }
        EXPECT_EQ(status, 0) << run.standardError().constData();
        QStringList printed;
        for (QString line = run.nextLine(0ms); !line.isNull(); line = run.nextLine(0ms)) {
            if (line.startsWith(QStringLiteral("time scale ")))
                printed << line.mid(11);
        }
        EXPECT_EQ(printed, QStringList{*each.scale});
    }
}
