/*
 * Checks three kinds of catalog record, scripts, printers and dock items, for reading, defaults,
 * copying and equality, and dock items for sorting too. Each kind has a function that flattens a
 * record to "label: value" lines, used both for literal expectations and as the projection by
 * which a copy is compared with its source. The kinds differ in what equality means and in which
 * fields start as none, so the rules tested for one must not be carried over to another.
 */
#include "server/ZDMDockItem.h"
#include "server/ZDMPrinter.h"
#include "server/ZDMScript.h"
#include "server/tests/ZDMTestSupport.h"

#include <algorithm>

using namespace zuno::server;
using namespace zuno::server::testing;
using zuno::core::ZUNOStringHelpers::OrderedAscending;

namespace {

// parameters is a shared list, shown as "[a, b]" when filled, "[]" when empty and "(none)" when
// null. It stays last because tests pick it out with last().
QStringList scriptFields(const ZDMScript &s)
{
    return Fields()
        .base(s)
        .text("filename", s.filename())
        .text("info", s.info())
        .text("notes", s.notes())
        .text("groupID", s.groupID())
        .text("priority", s.priority())
        .text("stage", s.stage())
        .text("osRequirements", s.osRequirements())
        .texts("parameters", s.parameters());
}

// action comes last and is "(none)" for a printer read from the fixture; equality depends on it
// being set.
QStringList printerFields(const ZDMPrinter &p)
{
    return Fields()
        .base(p)
        .text("cups", p.cups())
        .text("uri", p.uri())
        .text("contents", p.contents())
        .text("gid", p.gid())
        .text("model", p.model())
        .text("location", p.location())
        .text("stage", p.stage())
        .flag("makeDefault", p.makeDefault())
        .text("notes", p.notes())
        .text("info", p.info())
        .text("osRequirements", p.osRequirements())
        .text("action", p.action());
}

QStringList dockItemFields(const ZDMDockItem &d)
{
    return Fields()
        .base(d)
        .text("path", d.path())
        .text("type", d.type())
        .text("contents", d.contents())
        .text("action", d.action());
}

} // namespace

TEST(ZDMScript, ReadsEveryKeyAndTheFirstParametersOnly)
{
    const auto scripts = fixtureRecords<ZDMScript>("catalog.xml", u"scripts/script", 2);
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_EQ(scriptFields(*scripts[0]),
              QStringList({"objectId: 501", "name: Cleanup", "filename: cleanup.sh", "info: Removes caches",
                           "notes: Runs weekly", "groupID: 7", "priority: After", "stage: Live",
                           "osRequirements: 10.9.x", "parameters: [first, second, third]"}));
    // A script read from an element has an empty list where the default-made script below has
    // none.
    EXPECT_EQ(scriptFields(*scripts[1]).last(), "parameters: []");
    EXPECT_EQ(scriptFields(ZDMScript()),
              QStringList({"objectId: -1", "name: \"\"", "filename: (none)", "info: (none)", "notes: (none)",
                           "groupID: (none)", "priority: (none)", "stage: (none)", "osRequirements: (none)",
                           "parameters: (none)"}));
}

TEST(ZDMScript, CopiesItsParametersAndIsEqualOnlyToItself)
{
    const auto scripts = fixtureRecords<ZDMScript>("catalog.xml", u"scripts/script", 2);
    ASSERT_EQ(scripts.size(), 2);
    expectCopyHoldsTheFields(*scripts[0], scriptFields);
    const std::shared_ptr<ZDMScript> copy = copyOf(*scripts[0]);
    // Appending to the copy must leave the source at three parameters, which shows that the list
    // itself was copied and not just the pointer to it.
    copy->parameters()->append(QStringLiteral("fourth"));
    EXPECT_EQ(scripts[0]->parameters()->size(), 3);
    EXPECT_EQ(scriptFields(*copyOf(ZDMScript())).last(), "parameters: []") << "none is copied as empty";

    EXPECT_TRUE(scripts[0]->isEqual(*scripts[0]));
    EXPECT_FALSE(scripts[0]->isEqual(*copy));
}

TEST(ZDMPrinter, ReadsEveryKeyAndEqualsNoPrinterUntilItsActionIsSet)
{
    const auto printers = fixtureRecords<ZDMPrinter>("catalog.xml", u"printers/printer", 1);
    ASSERT_EQ(printers.size(), 1);
    // Held by non-const reference because the action is set further down, after the fields as read
    // have been checked.
    ZDMPrinter &printer = *printers[0];
    EXPECT_EQ(printerFields(printer),
              QStringList({"objectId: 601", "name: Laser", "cups: Laser_2F", "uri: lpd://10.0.1.50/queue",
                           "contents: ppd text", "gid: g-1", "model: LaserWriter", "location: Room 204",
                           "stage: Testing", "makeDefault: YES", "notes: Duplex", "info: Floor 2",
                           "osRequirements: 10.8", "action: (none)"}));
    EXPECT_EQ(
        printerFields(ZDMPrinter()),
        QStringList({"objectId: -1", "name: \"\"", "cups: (none)", "uri: (none)", "contents: (none)",
                     "gid: (none)", "model: (none)", "location: (none)", "stage: (none)", "makeDefault: NO",
                     "notes: (none)", "info: (none)", "osRequirements: (none)", "action: (none)"}));
    expectCopyHoldsTheFields(printer, printerFields);

    EXPECT_FALSE(printer.isEqual(printer)) << "a none action equals nothing";
    // Set before the copy is taken, so both printers have the same action and the comparisons that
    // follow turn on the other fields.
    printer.setAction(QStringLiteral("install"));
    const std::shared_ptr<ZDMPrinter> copy = copyOf(printer);
    EXPECT_TRUE(printer.isEqual(printer));
    EXPECT_TRUE(printer.isEqual(*copy));
    copy->setMakeDefault(false);
    EXPECT_FALSE(printer.isEqual(*copy));
    // Restored so that the case of the name is the only difference left for the next check:
    // "Laser" against "laser" is unequal for isEqual but the same for caseInsensitiveCompare.
    copy->setMakeDefault(true);
    copy->setName(QStringLiteral("laser"));
    EXPECT_FALSE(printer.isEqual(*copy)) << "names are compared with their case";
    EXPECT_EQ(printer.caseInsensitiveCompare(*copy), zuno::core::ZUNOStringHelpers::OrderedSame);
    // isEqual also accepts a record of another kind, and has to answer false for it.
    EXPECT_FALSE(printer.isEqual(ZDMDockItem()));
}

TEST(ZDMDockItem, ReadsEveryKeyAndAlwaysHasItsAction)
{
    const auto items = fixtureRecords<ZDMDockItem>("catalog.xml", u"dock_items/dock_item", 2);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(dockItemFields(*items[0]),
              QStringList({"objectId: 701", "name: Mail", "path: /Applications/Mail.app", "type: App",
                           "contents: file:///Applications/Mail.app/", "action: Add To Beginning"}));
    EXPECT_TRUE(items[0]->isEqual(*items[1])) << "equal names, both with the fixed action";
    // Only the action changes, so the answer flips because of it alone. It also gives the copy
    // check below a value other than the default, which a copy falling back to "Add To Beginning"
    // would fail.
    items[1]->setAction(QStringLiteral("Remove"));
    EXPECT_FALSE(items[0]->isEqual(*items[1]));
    expectCopyHoldsTheFields(*items[1], dockItemFields);

    const ZDMDockItem fresh;
    EXPECT_EQ(dockItemFields(fresh),
              QStringList({"objectId: -1", "name: \"\"", "path: (none)", "type: (none)", "contents: (none)",
                           "action: Add To Beginning"}));
    EXPECT_EQ(fresh.description(), "Dock Item ID: -1, Name: , Action Add To Beginning");
    // An empty name prints as nothing and a null one as "(null)", so the description keeps the two
    // apart.
    ZDMDockItem unnamed;
    unnamed.setName(QString());
    EXPECT_EQ(unnamed.description(), "Dock Item ID: -1, Name: (null), Action Add To Beginning");
    EXPECT_FALSE(unnamed.isEqual(unnamed)) << "a none name equals nothing";
}

TEST(ZDMDockItem, SortsByNameWithoutCaseAndNoneFirst)
{
    const char *names[] = {"mail", nullptr, "Calendar", "Mail", "", "calendar", nullptr};
    QList<std::shared_ptr<ZDMDockItem>> items;
    for (qsizetype i = 0; i < qsizetype(std::size(names)); ++i) {
        auto item = std::make_shared<ZDMDockItem>();
        // The objectId records the starting position, so the sorted ids show where each name came
        // from even when two names differ only in case or not at all.
        item->setObjectId(int(i));
        item->setName(names[i] ? QString::fromUtf8(names[i]) : QString());
        items.append(item);
    }
    // Stability matters since equal names must keep their starting order. Only OrderedAscending
    // counts as less; answering true for equal names too would break the strict ordering that the
    // sort requires.
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a->caseInsensitiveCompare(*b) == OrderedAscending;
    });
    QList<int> order;
    for (const auto &item : items)
        order.append(item->objectId());
    // Nulls 1 and 6 come first, then the empty name 4, then Calendar 2 and calendar 5, then mail 0
    // and Mail 3; within each group the starting order is kept.
    EXPECT_EQ(order, QList<int>({1, 6, 4, 2, 5, 0, 3}));
}
