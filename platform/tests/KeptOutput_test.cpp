#include "platform/KeptOutput.h"

#include <QStringList>
#include <gtest/gtest.h>

using zuno::platform::KeptOutput;

// Pieces appended one after the other under a limit: what is kept, and whether it was cut.
TEST(KeptOutput, KeepsWhatFitsNeverHalfAPairAndNothingAfterTheCut)
{
    const QString pair = QStringLiteral("\U0001F600");
    const struct {
        const char *name;
        qsizetype limit;
        QStringList pieces;
        QString kept;
        bool cut;
    } cases[] = {
        {"within the bound", 6, {"abc", "def"}, "abcdef", false},
        {"cut inside a piece", 4, {"abc", "def"}, "abcd", true},
        {"nothing after the cut, even what would fit", 4, {"abc", "def", "g"}, "abcd", true},
        {"a pair that would end past the bound goes whole", 4, {"abc" + pair}, "abc", true},
        {"a pair that fits stays", 5, {"abc" + pair}, "abc" + pair, false},
        {"a first piece past the bound", 2, {"abcdef"}, "ab", true},
        {"no bound",
         KeptOutput::kUnlimited,
         {"abc", QString(1000, QLatin1Char('x'))},
         "abc" + QString(1000, QLatin1Char('x')),
         false},
    };
    for (const auto &c : cases) {
        KeptOutput kept(c.limit);
        for (const QString &piece : c.pieces)
            kept.append(piece);
        EXPECT_EQ(kept.text(), c.kept) << c.name;
        EXPECT_EQ(kept.isCut(), c.cut) << c.name;
        kept.clear();
        EXPECT_TRUE(kept.text().isNull() && !kept.isCut()) << c.name;
        EXPECT_EQ(kept.limit(), c.limit) << c.name;
    }
    EXPECT_EQ(KeptOutput(10).cutMessage(QStringLiteral("/bin/tool")),
              "The output of /bin/tool went past 10 characters; only the first 10 were kept");
}
