// The readers of tool progress lines: asr's copy dots, the installer's "%" values, and the
// delegate that asks both.

#include "packaging/PS_ASR.h"
#include "packaging/PS_PKG.h"
#include "packaging/PuppetStringDelegate.h"

#include <gtest/gtest.h>

using namespace zuno::packaging;

namespace {

struct Case {
    QString line;
    qint32 asr;
    qint32 pkg;
    qint32 either;
};

} // namespace

TEST(PuppetString, EachReaderAndTheDelegateReadALine)
{
    const Case cases[] = {
        {"Copying ....10....20..", 24, -1, 24},
        {"Copying", 0, -1, 0},
        {"Copying ...", 6, -1, 6},
        {"Copying ....10....20....30....40....50....60....70....80....90....100", 100, -1, 100},
        {"Copying 100...", 106, -1, 106},
        {"Copying 10. and more", 10, -1, 10},
        {"Restoring ....10....20..", -1, -1, -1},
        {"Validating 50%", -1, 0, 0},
        {"installer:%12.9", -1, 12, 12},
        {"installer:%-3.7", -1, -3, -1},
        {"installer:%5.0 then %77.5", -1, 77, 77},
        {"installer:%", -1, 0, 0},
        {"installer:%done", -1, 0, 0},
        {"installer:PHASE:Preparing disk", -1, -1, -1},
        {"Copying 40% now", 40, 0, 40},
        {"Copying 30.. %55", 30, 55, 30},
        {"", -1, -1, -1},
    };
    const PS_ASR asr;
    const PS_PKG pkg;
    const PuppetStringDelegate either;
    for (const Case &c : cases) {
        EXPECT_EQ(asr.getPercentFromString(c.line), c.asr) << c.line.toStdString();
        EXPECT_EQ(pkg.getPercentFromString(c.line), c.pkg) << c.line.toStdString();
        EXPECT_EQ(either.getPercentFromString(c.line), c.either) << c.line.toStdString();
    }
    EXPECT_EQ(either.getPercentFromString(QString()), -1);
}

TEST(PuppetString, TheDelegateAsksAsrFirstThenTheInstaller)
{
    const PuppetStringDelegate either;
    ASSERT_EQ(either.readers().size(), 2u);
    EXPECT_NE(dynamic_cast<const PS_ASR *>(either.readers()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const PS_PKG *>(either.readers()[1].get()), nullptr);
}
