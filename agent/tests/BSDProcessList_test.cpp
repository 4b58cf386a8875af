/*
 * Checks how a process table is turned into dictionaries of path, pid and uid, and how such a list
 * is searched for a pid. Two tests use made-up data; the last one reads the table of the running
 * system and looks for the test's own pid.
 */
#include "agent/BSDProcessList.h"
#include "agent/tests/RestrictionFakes.h"
#include "testing/QtPrinters.h"

#include <QVariantMap>
#include <gtest/gtest.h>
#include <unistd.h>

namespace zuno::agent {
namespace {

using FixedTable = testkit::FixedProcessTable;

TEST(BSDProcessList, answersDictionariesOrNothing)
{
    FixedTable table;
    EXPECT_FALSE(BSDProcessList::getProcessList(table)); // empty
    table.entries = {{42, 501, QStringLiteral("/opt/Chess.app/bin/chess"), false, {}},
                     {7, 0, QStringLiteral("/usr/sbin/cron"), false, {}}};
    const auto list = BSDProcessList::getProcessList(table);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list,
              QVariantList({QVariantMap{{"path", "/opt/Chess.app/bin/chess"}, {"pid", 42}, {"uid", 501}},
                            QVariantMap{{"path", "/usr/sbin/cron"}, {"pid", 7}, {"uid", 0}}}));
    // QVariant compares numbers by value across numeric types, so the check above would also
    // accept a pid stored as a 64-bit integer. This one pins the stored type.
    EXPECT_EQ(list->first().toMap().value("pid").typeId(), QMetaType::Int);
    table.readable = false;
    EXPECT_FALSE(BSDProcessList::getProcessList(table));
}

TEST(BSDProcessList, findsAPidAndSkipsEntriesWithoutOne)
{
    const QVariantList list = {QVariantMap{{"path", "/bin/a"}}, QVariantMap{{"pid", 12}}};
    EXPECT_TRUE(BSDProcessList::processListContainsPid(list, 12));
    // The first entry has no pid. Reading the missing key as an integer would give 0, so this
    // shows that such an entry does not pass for pid 0.
    EXPECT_FALSE(BSDProcessList::processListContainsPid(list, 0));
    EXPECT_FALSE(BSDProcessList::processListContainsPid({}, 12));
}

TEST(BSDProcessList, theRealTableHoldsThisProcess)
{
    const auto list = BSDProcessList::getProcessList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(BSDProcessList::processListContainsPid(*list, qint32(::getpid())));
}

} // namespace
} // namespace zuno::agent
