/*
 * Feeds pieces of text to KeptOutput under various limits and checks the kept text, the cut mark
 * and what clear resets. A second test grows an unlimited output to several MiB and looks up its
 * buffer in the process's own memory map.
 */
#include "platform/KeptOutput.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using zuno::platform::KeptOutput;

// Pieces appended one after the other under a limit: what is kept, and whether it was cut.
TEST(KeptOutput, KeepsWhatFitsNeverHalfAPairAndNothingAfterTheCut)
{
    // One character of two UTF-16 units: "abc" and the pair make 5, so under a limit of 4 only
    // "abc" stays and one unit is left unused.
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
        // Clearing drops both the text and the cut mark but keeps the limit, so the object can be
        // filled again.
        kept.clear();
        EXPECT_TRUE(kept.text().isNull() && !kept.isCut()) << c.name;
        EXPECT_EQ(kept.limit(), c.limit) << c.name;
    }
    EXPECT_EQ(KeptOutput(10).cutMessage(QStringLiteral("/bin/tool")),
              "The output of /bin/tool went past 10 characters; only the first 10 were kept");
}

// Filling fresh memory costs a fault per page, and on a busy virtual machine 128 MiB of them
// took seconds: a long output asks for large pages, which the mapping that holds it shows.
TEST(KeptOutput, ALongOutputIsKeptInMemoryAdvisedForLargePages)
{
    KeptOutput kept(KeptOutput::kUnlimited);
    const QString piece(64 * 1024, QLatin1Char('x'));
    // Sizes count UTF-16 units: 80 pieces of 65536 reach 5 Mi units, which is 10 MiB of memory.
    while (kept.text().size() < (qsizetype(5) << 20))
        kept.append(piece);
    // An offset of 4 MiB in bytes, well inside the 10 MiB, so the mapping found is not one at the
    // buffer's edge.
    const auto address = reinterpret_cast<quintptr>(kept.text().constData()) + (quintptr(4) << 20);
    QFile maps(QStringLiteral("/proc/self/smaps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly | QIODevice::Text));
    bool inside = false;
    QByteArray flags;
    for (QByteArray line; !(line = maps.readLine()).isEmpty();) {
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        bool isStart = false;
        bool isEnd = false;
        const quintptr start = range.value(0).toULongLong(&isStart, 16);
        const quintptr end = range.value(1).toULongLong(&isEnd, 16);
        // Only a mapping's first line starts with two hexadecimal addresses; the lines after it
        // belong to that mapping until the next such line.
        if (range.size() == 2 && isStart && isEnd)
            inside = start <= address && address < end;
        else if (inside && line.startsWith("VmFlags:"))
            flags = line;
    }
    // The kernel shows the advice for huge pages as the flag hg.
    EXPECT_TRUE(flags.contains(" hg")) << flags.constData();
}
