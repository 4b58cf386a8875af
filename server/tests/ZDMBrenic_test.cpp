/*
 * Checks the root record ZDMBrenic from parsing to copying: its text fields, seventeen record
 * lists, single records, lookups by id and name, and the independence of a copy. Tests get a root
 * from a fixture, from inline XML or from the default constructor, and mostly flatten it to text
 * with textFields and listSummaries before comparing. The helpers keep a null list, an empty list
 * and a filled one apart, because a root made without an element differs in just that from one
 * read out of a sparse document. Expected values depend on the order in which the helpers list the
 * members.
 */
#include "server/ZDMBrenic.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

// A list as "count: first record" ("(none)" for none), so one line per list shows both.
template <class Record> QString summary(const ZDMRecordList<Record> &list)
{
    // Null has to be tested before isEmpty(), which would dereference the pointer, and it gets a
    // text of its own so that "no list" and "empty list" never compare equal.
    if (!list)
        return QStringLiteral("(none)");
    if (list->isEmpty())
        return QStringLiteral("0");
    // first() needs a non-empty list, which the check above ensures. Later records don't show in
    // the summary, so tests that care about them look them up separately.
    const ZDMBase &first = *list->first();
    // Two buildings starting with North, id 51, give "2: North #51".
    return QStringLiteral("%1: %2 #%3").arg(list->size()).arg(first.name()).arg(first.objectId());
}

// The order here is the order of the expected lists in the tests. A list added here also needs a
// new entry in the full-document test, and the 17 used for roots with uniform lists has to grow
// with it.
QStringList listSummaries(const ZDMBrenic &b)
{
    return {summary(b.configs()),        summary(b.groups()),         summary(b.packages()),
            summary(b.scripts()),        summary(b.fileServers()),    summary(b.softwareUpdateServers()),
            summary(b.buildings()),      summary(b.departments()),    summary(b.directoryBindings()),
            summary(b.netBootServers()), summary(b.printers()),       summary(b.dockItems()),
            summary(b.computers()),      summary(b.computerGroups()), summary(b.networkSegments()),
            summary(b.privileges()),     summary(b.peripheralTypes())};
}

// base() contributes the objectId and name lines, so a root gives seven lines in all, each as
// "label: value".
QStringList textFields(const ZDMBrenic &b)
{
    return Fields()
        .base(b)
        .text("institution", b.institution())
        .text("product", b.product())
        .text("ovanePath", b.ovanePath())
        .text("vrqUrl", b.vrqUrl())
        .flag("validCertificate", b.validCertificate());
}

// True only if all four pointers are set. The loop over sparse roots asserts this first, since it
// then dereferences three of them.
bool singlesPresent(const ZDMBrenic &b)
{
    return b.globalPrefs() && b.kesmarPrefs() && b.thisComputer() && b.errors();
}

// Callers dereference the result at once, so the named fixture has to yield a root.
std::shared_ptr<ZDMBrenic> fixtureRoot(const char *name)
{
    return ZDMBase::initWithXmlData<ZDMBrenic>(fixtureBytes(name));
}

} // namespace

TEST(ZDMBrenic, ReadsEveryTextListAndSingleRecordOfTheDocument)
{
    const auto root = fixtureRoot("brenic-full.xml");
    EXPECT_EQ(textFields(*root),
              QStringList({"objectId: -1", "name: \"\"", "institution: Northfield Academy",
                           "product: Kesmar Server", "ovanePath: /Applications/Ovane.app",
                           "vrqUrl: https://vrq.northfield.example:8443/", "validCertificate: YES"}));
    // The first record alone appears here, with its list's size. Privileges and peripheral types
    // expect #-1, the objectId that a record made empty also has.
    EXPECT_EQ(
        listSummaries(*root),
        QStringList({"1: Lab Image #71", "2: Staff #71", "2: Drivers #12", "2: Cleanup #501",
                     "3: Main Share #11", "1: Updates #31", "2: North #51", "2: Finance #61", "1: Corp AD #5",
                     "1: Boot One #21", "1: Laser #601", "2: Mail #701", "2: lab-01 #101", "2: Labs #7",
                     "3: Office #41", "2: Add Hardware #-1", "2: Printer #-1"}));
    // Second records are checked by hand because the summaries above stop at the first one.
    EXPECT_EQ(root->privileges()->at(1)->name(), "Read Reports");
    EXPECT_EQ(root->groups()->at(1)->objectId(), 72) << "id given as an attribute";
    EXPECT_EQ(root->globalPrefs()->randomDelay(), "300");
    EXPECT_TRUE(root->kesmarPrefs()->isLdapEnabled());
    // ASSERT leaves the test when the record is null, so the next line can't dereference a null
    // pointer.
    ASSERT_TRUE(root->thisComputer()->computerInfo());
    EXPECT_EQ(root->thisComputer()->computerInfo()->name(), "lab-01");
    EXPECT_EQ(root->errors()->lastError(), "Inventory queue full");
}

TEST(ZDMBrenic, SingleRecordsArePresentWithAndWithoutTheirElements)
{
    const auto minimal = fixtureRoot("brenic-minimal.xml");
    const ZDMBrenic nodeless;
    // Neither element is closed, so this isn't well-formed XML. A root still comes back, and it is
    // expected to look like one made without an element: null lists, but single records present.
    const auto unparsable = ZDMBase::initWithXmlString<ZDMBrenic>(QStringLiteral("<brenic><institution>"));
    // Raw pointers let the stack object and the two shared ones go through the same checks; their
    // owners outlive the loop.
    for (const ZDMBrenic *root :
         std::initializer_list<const ZDMBrenic *>{minimal.get(), &nodeless, unparsable.get()}) {
        ASSERT_TRUE(singlesPresent(*root));
        EXPECT_FALSE(root->thisComputer()->computerInfo());
        EXPECT_FALSE(root->thisComputer()->peripherals());
        // isNull() is needed because Qt's == treats a null QString and "" as equal.
        EXPECT_TRUE(root->errors()->lastError().isNull());
        EXPECT_EQ(root->globalPrefs()->objectId(), -1);
        EXPECT_FALSE(root->validCertificate());
    }
    // A missing container is an empty list; only a record without an element has none.
    EXPECT_EQ(listSummaries(*minimal), QStringList(17, QStringLiteral("0")));
    EXPECT_EQ(listSummaries(nodeless), QStringList(17, QStringLiteral("(none)")));
    EXPECT_EQ(listSummaries(*unparsable), QStringList(17, QStringLiteral("(none)")));
    // The same missing text has two forms: "" when an element was read, null when there was none.
    // Only the isNull() calls tell them apart.
    EXPECT_TRUE(minimal->institution().isEmpty() && !minimal->institution().isNull());
    EXPECT_TRUE(nodeless.institution().isNull());
}

TEST(ZDMBrenic, AnAttributeOfTheRootBeatsAChildOfTheSameName)
{
    EXPECT_EQ(fixtureRoot("brenic-edges.xml")->institution(), "From Attribute");
}

TEST(ZDMBrenic, LookupsAnswerTheFirstMatchAndComparNamesExactly)
{
    const auto edges = fixtureRoot("brenic-edges.xml");
    const auto full = fixtureRoot("brenic-full.xml");
    const ZDMBrenic nodeless;
    // Taking a pointer to the base record lets the results of building, department and server
    // lookups all convert to the one parameter type. A null result becomes "(none)".
    auto shown = [](const std::shared_ptr<ZDMBase> &record) {
        return record ? QStringLiteral("%1 #%2").arg(record->name()).arg(record->objectId())
                      : QStringLiteral("(none)");
    };
    // Answers are stored as text when the table is built, so all lookups have run before the loop
    // compares the first one.
    struct Case {
        const char *what;
        QString answer;
        QString expected;
    };
    // Annex at index 0 and Annex Two at index 1 both have id 7, so the id lookups give "Annex #7"
    // and 0, while the name still reaches the second at 1. A miss is a null record or index -1.
    // File server 12 has an empty name and is found by id all the same. On a root without lists,
    // neither -1 nor "" matches anything.
    const Case cases[] = {
        {"building by a duplicated id", shown(edges->findBuildingById(7)), "Annex #7"},
        {"index of a duplicated id", QString::number(edges->findBuildingIdx(7)), "0"},
        {"building by name", shown(edges->findBuildingByName("Annex Two")), "Annex Two #7"},
        {"index by name", QString::number(edges->findBuildingIdxByName("Annex Two")), "1"},
        {"building by a missing id", shown(edges->findBuildingById(8)), "(none)"},
        {"department index by name in another case",
         QString::number(edges->findDepartmentIdxByName("finance")), "-1"},
        {"department by name in another case", shown(edges->findDepartmentByName("FINANCE")), "(none)"},
        {"department by name", shown(edges->findDepartmentByName("Finance")), "Finance #8"},
        {"department by id", shown(edges->findDepartmentById(8)), "Finance #8"},
        {"department index", QString::number(edges->findDepartmentIdx(8)), "0"},
        {"second department", QString::number(full->findDepartmentIdx(62)), "1"},
        {"second building by name", QString::number(full->findBuildingIdxByName("South Hall")), "1"},
        {"file server by its display name", shown(edges->findFileServerByName("Share")), "Share #10"},
        {"file server by a name element", shown(edges->findFileServerByName("Not The Display Name")),
         "(none)"},
        {"file server by id", shown(full->findFileServerById(12)), " #12"},
        {"software update server", shown(full->findSoftwareUpdateServerByName("Updates")), "Updates #31"},
        {"software update server by id", shown(full->findSoftwareUpdateServerById(31)), "Updates #31"},
        {"NetBoot server", shown(full->findNetBootServerByName("Boot One")), "Boot One #21"},
        {"NetBoot server by id", shown(full->findNetBootServerById(21)), "Boot One #21"},
        {"a none name", shown(full->findBuildingByName(QString())), "(none)"},
        {"without an element, by id", shown(nodeless.findBuildingById(-1)), "(none)"},
        {"without an element, index", QString::number(nodeless.findDepartmentIdxByName("")), "-1"},
        {"without an element, server", shown(nodeless.findNetBootServerByName("")), "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.what;
}

TEST(ZDMBrenic, ACopySharesNothingWithItsSource)
{
    const auto source = fixtureRoot("brenic-full.xml");
    // Taken before the copy is changed, so the later comparison shows whether a change reached the
    // source.
    const QStringList lists = listSummaries(*source);
    const auto copy = copyOf(*source);
    EXPECT_EQ(listSummaries(*copy), lists);
    EXPECT_EQ(textFields(*copy), textFields(*source));
    // These compare addresses: a new list holding the same records would pass this line and fail
    // the next.
    EXPECT_NE(copy->buildings(), source->buildings());
    EXPECT_NE(copy->buildings()->first(), source->buildings()->first());
    EXPECT_NE(copy->thisComputer(), source->thisComputer());
    EXPECT_EQ(copy->errors()->lastError(), "Inventory queue full");

    // Change every list and single record of the copy: the source stays as it was.
    auto clear = [](auto list) { list->clear(); };
    // Sixteen of the seventeen lists are emptied. Buildings is left filled so that its first
    // record can be renamed below, which tests the records rather than the list.
    clear(copy->configs()), clear(copy->groups()), clear(copy->packages()), clear(copy->scripts());
    clear(copy->fileServers()), clear(copy->softwareUpdateServers()), clear(copy->directoryBindings());
    clear(copy->netBootServers()), clear(copy->printers()), clear(copy->dockItems()),
        clear(copy->computers());
    clear(copy->computerGroups()), clear(copy->networkSegments()), clear(copy->privileges());
    clear(copy->peripheralTypes()), clear(copy->departments());
    // If the record were shared, the source's summary would turn from "2: North #51" into "2:
    // Changed #51".
    copy->buildings()->first()->setName("Changed");
    copy->globalPrefs()->setRandomDelay("1");
    copy->kesmarPrefs()->setLdap(false);
    copy->thisComputer()->computerInfo()->setName("changed");
    copy->errors()->setLastError("changed");
    EXPECT_EQ(listSummaries(*source), lists);
    EXPECT_EQ(source->globalPrefs()->randomDelay(), "300");
    EXPECT_TRUE(source->kesmarPrefs()->isLdapEnabled());
    EXPECT_EQ(source->thisComputer()->computerInfo()->name(), "lab-01");
    EXPECT_EQ(source->errors()->lastError(), "Inventory queue full");

    // None lists become empty in a copy; a none single record stays none.
    ZDMBrenic nodeless;
    // Lists are already null in a root made this way, but single records are not, so one has to be
    // removed by hand to test how a null one is copied.
    nodeless.setErrors(nullptr);
    const auto nodelessCopy = copyOf(nodeless);
    EXPECT_EQ(listSummaries(*nodelessCopy), QStringList(17, QStringLiteral("0")));
    EXPECT_FALSE(nodelessCopy->errors());
    EXPECT_TRUE(nodelessCopy->thisComputer());
}

TEST(ZDMBrenic, AForbiddenCharacterReferenceIsReadOnTheRetry)
{
    ::testing::internal::CaptureStderr();
    // U+0001 is not allowed in XML 1.0, even as a reference, so a strict parse rejects this text.
    // The expected result has the reference dropped and its neighbours joined, with the buildings
    // after it still read. Captured stderr output is discarded, so the test doesn't depend on it.
    const auto root = ZDMBase::initWithXmlData<ZDMBrenic>(
        "<brenic><institution>North&#1;field</institution><buildings><building><id>3</id>"
        "<name>Hall</name></building></buildings></brenic>");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(root->institution(), "Northfield");
    EXPECT_EQ(summary(root->buildings()), "1: Hall #3");
}
