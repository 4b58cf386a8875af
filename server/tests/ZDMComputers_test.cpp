/*
 * Checks computers, computer groups, peripherals and peripheral types: what is read from XML, what
 * a record made empty holds, and how deep a copy goes. Records are flattened to "label: value"
 * lines in a fixed order, and some tests pick lines by index, so the helpers' order is part of the
 * expectations. Computers take dates from the clock when they are created, so tests that compare
 * those dates install a ManualClock first. Copy depth differs by type: a computer's copy shares
 * its peripherals, while a peripheral type's copy has new field records.
 */
#include "server/ZDMComputer.h"
#include "server/ZDMComputerGroup.h"
#include "server/ZDMPeripheral.h"
#include "server/ZDMPeripheralType.h"
#include "server/tests/ZDMTestSupport.h"
#include "testing/ManualClock.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

// Fixed in UTC and whole seconds, so it prints as "2026-03-04T05:06:07Z" whatever the time zone of
// the machine.
const QDateTime creation(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

// The seventeen keys of a computer.
QStringList readFields(const ZDMComputer &c)
{
    // base() supplies two of the seventeen, objectId and name; the other fifteen follow one by
    // one.
    return Fields()
        .base(c)
        .text("macAddress", c.macAddress())
        .text("ipAddress", c.ipAddress())
        .text("altMacAddress", c.altMacAddress())
        .text("udid", c.udid())
        .text("altIPAddress", c.altIPAddress())
        .text("assetTag", c.assetTag())
        .text("sshUsername", c.sshUsername())
        .text("sshPassword", c.sshPassword())
        .text("username", c.username())
        .text("realName", c.realName())
        .integer("departmentID", c.departmentID())
        .integer("buildingID", c.buildingID())
        .integer("fileServerID", c.fileServerID())
        .integer("netBootServerID", c.netBootServerID())
        .integer("softwareUpdateServerID", c.softwareUpdateServerID());
}

// The host's fields of a computer (the creation step's records and lists apart).
QStringList hostFields(const ZDMComputer &c)
{
    // The order has to match defaultHostFields line for line, because the two lists are compared
    // as a whole. A field added here needs its default there.
    return Fields()
        .text("appleCareID", c.appleCareID())
        .text("barCode1", c.barCode1())
        .text("barCode2", c.barCode2())
        .text("bootRom", c.bootRom())
        .text("busSpeed", c.busSpeed())
        .text("cacheSize", c.cacheSize())
        .integer("computerId", c.computerId())
        .text("computerName", c.computerName())
        .text("error", c.error())
        .flag("isManual", c.isManual())
        .date("leaseExpDate", c.leaseExpDate())
        .flag("isLeased", c.isLeased())
        .integer("lifeExpectancy", c.lifeExpectancy())
        .text("make", c.make())
        .text("model", c.model())
        .text("nicSpeed", c.nicSpeed())
        .integer("openRamSlots", c.openRamSlots())
        .text("opticalDrive", c.opticalDrive())
        .text("osAppleCareID", c.osAppleCareID())
        .date("osAppleCareIDExpires", c.osAppleCareIDExpires())
        .text("osBuild", c.osBuild())
        .text("osName", c.osName())
        .text("osVersion", c.osVersion())
        .date("poDate", c.poDate())
        .text("poNumber", c.poNumber())
        .text("processorArchitecture", c.processorArchitecture())
        .integer("processorCount", c.processorCount())
        .text("processorSpeed", c.processorSpeed())
        .text("processorType", c.processorType())
        .flag("isPurchased", c.isPurchased())
        .text("purchasePrice", c.purchasePrice())
        .text("purchasingAccount", c.purchasingAccount())
        .text("purchasingContact", c.purchasingContact())
        .text("serialNumber", c.serialNumber())
        .text("servicePack", c.servicePack())
        .text("topReport", c.topReport())
        .text("totalRam", c.totalRam())
        .text("uptimeReport", c.uptimeReport())
        .text("vendor", c.vendor())
        .date("warrantyExpDate", c.warrantyExpDate())
        .text("wReport", c.wReport());
}

// Joins both groups for the copy check. The default servers, the user, the two peripheral lists,
// hasManualInfo and isMatch are in neither group, so a test that cares about them has to check
// them itself.
QStringList computerFields(const ZDMComputer &c)
{
    return readFields(c) + hostFields(c);
}

QStringList peripheralFields(const ZDMPeripheral &p)
{
    return Fields()
        .base(p)
        .text("type", p.type())
        .text("barCode1", p.barCode1())
        .text("barCode2", p.barCode2())
        .text("field0", p.field0())
        .text("field1", p.field1())
        .text("field2", p.field2())
        .text("field3", p.field3())
        .text("field4", p.field4())
        .text("field5", p.field5())
        .text("field6", p.field6())
        .text("poNumber", p.poNumber())
        .date("poDate", p.poDate())
        .text("vendor", p.vendor())
        .date("warrantyExpiresDate", p.warrantyExpiresDate())
        .text("appleCareID", p.appleCareID())
        .date("leaseExpiresDate", p.leaseExpiresDate())
        .text("osAppleCareID", p.osAppleCareID())
        .date("osAppleCareExpiresDate", p.osAppleCareExpiresDate())
        .flag("leased", p.isLeased())
        .flag("purchased", p.isPurchased())
        .integer("lifeExpectancy", p.lifeExpectancy())
        .text("purchasingAccount", p.purchasingAccount())
        .text("purchasingContact", p.purchasingContact())
        .text("purchasePrice", p.purchasePrice())
        .integer("assetID", p.assetID());
}

// The base name and the label are separate: a field read from XML keeps an empty name and carries
// its text in label.
QStringList typeFieldFields(const ZDMPeripheralTypeField &f)
{
    return Fields()
        .base(f)
        .integer("fieldNumber", f.fieldNumber())
        .text("label", f.label())
        .text("type", f.type())
        .texts("choices", f.choices());
}

// A null member list shows as "(none)" and an empty one as "[]", which is the difference between a
// group made empty and one read without members.
QStringList groupFields(const ZDMComputerGroup &g)
{
    return Fields().base(g).texts("members", g.members());
}

// The creation step's records and lists are there, fresh and empty.
void expectCreated(const ZDMComputer &c)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on after it. It
    // still keeps the lines below from dereferencing a null record. ASSERT also needs the function
    // to return void.
    ASSERT_TRUE(c.defaultFileServer() && c.defaultNetBootServer() && c.defaultSoftwareUpdateServer() &&
                c.user());
    // -1 is the objectId of a record that nothing has been read into, so these three are fresh
    // default servers.
    EXPECT_EQ(c.defaultFileServer()->objectId(), -1);
    EXPECT_EQ(c.defaultNetBootServer()->objectId(), -1);
    EXPECT_EQ(c.defaultSoftwareUpdateServer()->objectId(), -1);
    EXPECT_EQ(c.user()->username(), "");
    // Null is ruled out before isEmpty() is called on the lists.
    ASSERT_TRUE(c.peripherals() && c.removedPeripherals());
    EXPECT_TRUE(c.peripherals()->isEmpty());
    EXPECT_TRUE(c.removedPeripherals()->isEmpty());
}

// The four date fields all take the one text passed in, since they are set at the same creation.
// Among the rest, the values that are not blank, zero or NO are computerId -1, lifeExpectancy 3,
// processorCount 1 and isPurchased YES.
QStringList defaultHostFields(const QString &date)
{
    QStringList fields = {"appleCareID: \"\"",
                          "barCode1: \"\"",
                          "barCode2: \"\"",
                          "bootRom: \"\"",
                          "busSpeed: \"\"",
                          "cacheSize: \"\"",
                          "computerId: -1",
                          "computerName: \"\"",
                          "error: \"\"",
                          "isManual: NO",
                          "leaseExpDate: " + date,
                          "isLeased: NO",
                          "lifeExpectancy: 3",
                          "make: \"\"",
                          "model: \"\"",
                          "nicSpeed: \"\"",
                          "openRamSlots: 0",
                          "opticalDrive: \"\"",
                          "osAppleCareID: \"\"",
                          "osAppleCareIDExpires: " + date,
                          "osBuild: \"\"",
                          "osName: \"\"",
                          "osVersion: \"\"",
                          "poDate: " + date,
                          "poNumber: \"\"",
                          "processorArchitecture: \"\"",
                          "processorCount: 1",
                          "processorSpeed: \"\"",
                          "processorType: \"\"",
                          "isPurchased: YES",
                          "purchasePrice: \"\"",
                          "purchasingAccount: \"\"",
                          "purchasingContact: \"\"",
                          "serialNumber: \"\"",
                          "servicePack: \"\"",
                          "topReport: \"\"",
                          "totalRam: \"\"",
                          "uptimeReport: \"\"",
                          "vendor: \"\"",
                          "warrantyExpDate: " + date,
                          "wReport: \"\""};
    return fields;
}

} // namespace

TEST(ZDMComputer, ReadsItsSeventeenKeysAndRunsTheCreationStep)
{
    // Installed before the fixtures are read, because each computer takes its dates from the clock
    // while it is being created. Made afterwards, it would leave them with some other time.
    zuno::testing::ManualClock clock(creation);
    const auto computers = fixtureRecords<ZDMComputer>("computers.xml", u"computers/computer", 2);
    ASSERT_EQ(computers.size(), 2);
    // "id" as an attribute wins over the child element.
    EXPECT_EQ(readFields(*computers[0]),
              QStringList({"objectId: 101", "name: lab-01", "macAddress: 00:11:22:33:44:55",
                           "ipAddress: 10.0.1.101", "altMacAddress: 66:77:88:99:AA:BB", "udid: UDID-0101",
                           "altIPAddress: 10.0.2.101", "assetTag: AT-0101", "sshUsername: keeper",
                           "sshPassword: c2VjcmV0", "username: jdoe", "realName: Jane Doe",
                           "departmentID: 61", "buildingID: 51", "fileServerID: 11", "netBootServerID: 21",
                           "softwareUpdateServerID: 31"}));
    // Read from XML, a computer gets the records, lists and dates of its creation too.
    EXPECT_EQ(hostFields(*computers[0]), defaultHostFields("2026-03-04T05:06:07Z"));
    // The default file server still has objectId -1 although fileServerID was read as 11: reading
    // stores the number and does not fill the server record from it.
    expectCreated(*computers[0]);

    // Missing keys: texts "", integers 0.
    EXPECT_EQ(readFields(*computers[1]),
              QStringList({"objectId: 102", "name: lab-02", "macAddress: \"\"", "ipAddress: \"\"",
                           "altMacAddress: \"\"", "udid: \"\"", "altIPAddress: \"\"", "assetTag: \"\"",
                           "sshUsername: \"\"", "sshPassword: \"\"", "username: \"\"", "realName: \"\"",
                           "departmentID: 0", "buildingID: 0", "fileServerID: 0", "netBootServerID: 0",
                           "softwareUpdateServerID: 0"}));
}

TEST(ZDMComputer, MadeWithoutAnElementHoldsItsDefaultsAndTheMomentOfItsCreation)
{
    // Has to exist before the computer below, whose four date fields take their value from it.
    zuno::testing::ManualClock clock(creation);
    const ZDMComputer computer;
    // username and realName are null here, while a computer read from an element that lacks them
    // has "". The other texts are "" in both cases, so these two lines are what tells the two
    // origins apart.
    EXPECT_EQ(readFields(computer),
              QStringList({"objectId: -1", "name: \"\"", "macAddress: \"\"", "ipAddress: \"\"",
                           "altMacAddress: \"\"", "udid: \"\"", "altIPAddress: \"\"", "assetTag: \"\"",
                           "sshUsername: \"\"", "sshPassword: \"\"", "username: (none)", "realName: (none)",
                           "departmentID: 0", "buildingID: 0", "fileServerID: 0", "netBootServerID: 0",
                           "softwareUpdateServerID: 0"}));
    EXPECT_EQ(hostFields(computer), defaultHostFields("2026-03-04T05:06:07Z"));
    // The clock has not been advanced, so now() is still the moment of creation; this compares the
    // date itself and not its printed form.
    EXPECT_EQ(computer.leaseExpDate(), clock.now());
    expectCreated(computer);
    // Both start as true and appear in neither field list, so they are checked on their own.
    EXPECT_TRUE(computer.hasManualInfo());
    EXPECT_TRUE(computer.isMatch());

    // Each computer has records and lists of its own.
    const ZDMComputer other;
    // These compare addresses. With equal defaults, the contents could not show whether two
    // computers share a record, and a shared one would carry a change from one computer to the
    // other.
    EXPECT_NE(other.defaultFileServer(), computer.defaultFileServer());
    EXPECT_NE(other.user(), computer.user());
    EXPECT_NE(other.peripherals(), computer.peripherals());
    EXPECT_NE(other.removedPeripherals(), computer.removedPeripherals());
}

TEST(ZDMComputer, ACopySharesThePeripheralsButNotTheirListAndDropsTheRemovedOnes)
{
    zuno::testing::ManualClock clock(creation);
    const auto computers = fixtureRecords<ZDMComputer>("computers.xml", u"computers/computer", 2);
    ASSERT_EQ(computers.size(), 2);
    ZDMComputer &source = *computers[0];
    // Kept in a variable so that its address can be compared with the one in the copy's list.
    const auto peripheral = std::make_shared<ZDMPeripheral>();
    source.setPeripherals(std::make_shared<QList<std::shared_ptr<ZDMPeripheral>>>(
        QList<std::shared_ptr<ZDMPeripheral>>{peripheral}));
    // Two records go in, so an empty list in the copy means that they were dropped and not that
    // there was nothing to copy.
    source.setRemovedPeripherals(
        std::make_shared<QList<std::shared_ptr<ZDMPeripheral>>>(QList<std::shared_ptr<ZDMPeripheral>>{
            std::make_shared<ZDMPeripheral>(), std::make_shared<ZDMPeripheral>()}));
    // From here on the source gets values that differ from the defaults, such as isManual YES
    // instead of NO. A copy that skipped one of these would show the default and fail.
    source.setIsManual(true);
    source.setSerialNumber(QStringLiteral("SN-1"));
    source.defaultFileServer()->setName(QStringLiteral("Main Share"));
    source.user()->setUsername(QStringLiteral("jdoe"));

    // Moves time on between creating the source and copying it. Without this step, dates newly
    // taken by the copy would equal the source's and the checks below could not tell them apart.
    clock.advance(60 * 1000);
    // Compares both the read and the host fields, the dates included, by their printed lines.
    expectCopyHoldsTheFields(source, computerFields);
    const std::shared_ptr<ZDMComputer> copy = copyOf(source);
    // Dates come from the source, not from the copy's own creation.
    EXPECT_EQ(copy->poDate(), creation);
    EXPECT_EQ(copy->warrantyExpDate(), creation);

    ASSERT_TRUE(copy->peripherals());
    // The list is new but the record in it is the same object: adding to the copy's list leaves
    // the source alone, while changing a peripheral through the copy changes it for both.
    EXPECT_NE(copy->peripherals(), source.peripherals());
    ASSERT_EQ(copy->peripherals()->size(), 1);
    EXPECT_EQ(copy->peripherals()->at(0), peripheral);
    // Dropping the removed peripherals still leaves a list, not a null pointer, so callers can
    // append to it straight away.
    ASSERT_TRUE(copy->removedPeripherals());
    EXPECT_TRUE(copy->removedPeripherals()->isEmpty());

    // Unlike the peripherals, the three default servers and the user are duplicated: the addresses
    // differ, yet "Main Share" and "jdoe" have come across.
    EXPECT_NE(copy->defaultFileServer(), source.defaultFileServer());
    EXPECT_EQ(copy->defaultFileServer()->name(), "Main Share");
    EXPECT_NE(copy->defaultNetBootServer(), source.defaultNetBootServer());
    EXPECT_NE(copy->defaultSoftwareUpdateServer(), source.defaultSoftwareUpdateServer());
    EXPECT_NE(copy->user(), source.user());
    EXPECT_EQ(copy->user()->username(), "jdoe");
}

TEST(ZDMComputer, ThePeripheralSettersStoreANewListOfTheSameRecords)
{
    ZDMComputer computer;
    const auto list = std::make_shared<QList<std::shared_ptr<ZDMPeripheral>>>(
        QList<std::shared_ptr<ZDMPeripheral>>{std::make_shared<ZDMPeripheral>()});
    // One list is passed to both setters. As each stores a list of its own, the removed list and
    // the current one don't become the same object, and adding to the caller's list afterwards
    // changes neither.
    computer.setPeripherals(list);
    computer.setRemovedPeripherals(list);
    EXPECT_NE(computer.peripherals(), list);
    EXPECT_NE(computer.removedPeripherals(), list);
    // The records are not duplicated: each stored list points at the very peripheral that the
    // caller passed in.
    EXPECT_EQ(computer.peripherals()->at(0), list->at(0));
    EXPECT_EQ(computer.removedPeripherals()->at(0), list->at(0));
}

TEST(ZDMPeripheral, ReadsEveryKeyAndKeepsTheInitDefaultsApartFromAnElementsMissingKeys)
{
    // The path leads through thisComputer, so these are the peripherals listed for that computer
    // and not a list directly under the root.
    const auto peripherals =
        fixtureRecords<ZDMPeripheral>("thiscomputer.xml", u"thisComputer/peripherals/peripheral", 2);
    ASSERT_EQ(peripherals.size(), 2);
    // "peripheral_id" as an attribute; objectId is not read.
    EXPECT_EQ(peripheralFields(*peripherals[0]), QStringList({"objectId: -1",
                                                              "name: Desk printer",
                                                              "type: Printer",
                                                              "barCode1: PB-1",
                                                              "barCode2: PB-2",
                                                              "field0: f0",
                                                              "field1: f1",
                                                              "field2: f2",
                                                              "field3: f3",
                                                              "field4: f4",
                                                              "field5: f5",
                                                              "field6: f6",
                                                              "poNumber: PO-301",
                                                              "poDate: 2023-05-06T07:08:09Z",
                                                              "vendor: Print Co",
                                                              "warrantyExpiresDate: 2025-09-10T11:12:13Z",
                                                              "appleCareID: PAC-1",
                                                              "leaseExpiresDate: 2026-01-02T03:04:05Z",
                                                              "osAppleCareID: (none)",
                                                              "osAppleCareExpiresDate: (none)",
                                                              "leased: YES",
                                                              "purchased: YES",
                                                              "lifeExpectancy: 5",
                                                              "purchasingAccount: ACC-3",
                                                              "purchasingContact: Sam Seller",
                                                              "purchasePrice: 199.99",
                                                              "assetID: 301"}));
    // Without "purchased" and the dates: NO and none, unlike a peripheral made empty.
    const QStringList missing = peripheralFields(*peripherals[1]);
    // first(2) takes the two lines from base(). A missing key doesn't stop the record from being
    // read: the name is there although most of the checks below expect blanks.
    EXPECT_EQ(missing.first(2), QStringList({"objectId: -1", "name: Scanner"}));
    // Index 13 is poDate: objectId, name, type, two bar codes, seven numbered fields and poNumber
    // fill 0 to 12. The labels in the expected text make a shifted index fail at once.
    EXPECT_EQ(missing.mid(13, 1), QStringList({"poDate: (none)"}));
    EXPECT_EQ(missing.mid(15, 1), QStringList({"warrantyExpiresDate: (none)"}));
    EXPECT_EQ(missing.mid(17, 1), QStringList({"leaseExpiresDate: (none)"}));
    EXPECT_EQ(missing.mid(20, 3), QStringList({"leased: NO", "purchased: NO", "lifeExpectancy: 0"}));
    EXPECT_EQ(missing.last(), "assetID: 302");

    // Made empty, a peripheral has its dates at the 1970 epoch, purchased as YES and assetID -1.
    // Only osAppleCareID and osAppleCareExpiresDate are none, as they also are in the first record
    // read above, so code can't use a null date as the sign of an unset one everywhere.
    EXPECT_EQ(peripheralFields(ZDMPeripheral()), QStringList({"objectId: -1",
                                                              "name: \"\"",
                                                              "type: \"\"",
                                                              "barCode1: \"\"",
                                                              "barCode2: \"\"",
                                                              "field0: \"\"",
                                                              "field1: \"\"",
                                                              "field2: \"\"",
                                                              "field3: \"\"",
                                                              "field4: \"\"",
                                                              "field5: \"\"",
                                                              "field6: \"\"",
                                                              "poNumber: \"\"",
                                                              "poDate: 1970-01-01T00:00:00Z",
                                                              "vendor: \"\"",
                                                              "warrantyExpiresDate: 1970-01-01T00:00:00Z",
                                                              "appleCareID: \"\"",
                                                              "leaseExpiresDate: 1970-01-01T00:00:00Z",
                                                              "osAppleCareID: (none)",
                                                              "osAppleCareExpiresDate: (none)",
                                                              "leased: NO",
                                                              "purchased: YES",
                                                              "lifeExpectancy: 0",
                                                              "purchasingAccount: \"\"",
                                                              "purchasingContact: \"\"",
                                                              "purchasePrice: \"\"",
                                                              "assetID: -1"}));
}

TEST(ZDMPeripheral, ACopyHoldsEveryFieldWithTheUnreadOnes)
{
    const auto peripherals =
        fixtureRecords<ZDMPeripheral>("thiscomputer.xml", u"thisComputer/peripherals/peripheral", 2);
    ASSERT_EQ(peripherals.size(), 2);
    // These three stay at their defaults when a peripheral is read, so without setting them the
    // copy check would compare -1 with -1 and none with none, and a field left out of the copy
    // would go unnoticed.
    peripherals[0]->setObjectId(9);
    peripherals[0]->setOsAppleCareID(QStringLiteral("OSAC-9"));
    peripherals[0]->setOsAppleCareExpiresDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    expectCopyHoldsTheFields(*peripherals[0], peripheralFields);
    // The second peripheral covers the other side: dates that are none have to stay none in the
    // copy and not fall back to the epoch dates of a peripheral made empty.
    expectCopyHoldsTheFields(*peripherals[1], peripheralFields);
}

TEST(ZDMComputerGroup, ReadsItsMembersAndCopiesThemAsANewList)
{
    const auto groups =
        fixtureRecords<ZDMComputerGroup>("computers.xml", u"computer_groups/computer_group", 2);
    ASSERT_EQ(groups.size(), 2);
    // Members are plain texts in document order, here computer names, and not links to the
    // computer records.
    EXPECT_EQ(groupFields(*groups[0]),
              QStringList({"objectId: 7", "name: Labs", "members: [lab-01, lab-02]"}));
    // A group read without members has an empty list, whereas the default-made group below has
    // none; code that walks the members has to allow for both.
    EXPECT_EQ(groupFields(*groups[1]), QStringList({"objectId: 8", "name: Empty", "members: []"}));
    EXPECT_EQ(groupFields(ZDMComputerGroup()),
              QStringList({"objectId: -1", "name: \"\"", "members: (none)"}));

    expectCopyHoldsTheFields(*groups[0], groupFields);
    const std::shared_ptr<ZDMComputerGroup> copy = copyOf(*groups[0]);
    // Different addresses mean that adding a member to the copy doesn't change the group it came
    // from.
    EXPECT_NE(copy->members(), groups[0]->members());
    EXPECT_EQ(groupFields(*copyOf(ZDMComputerGroup())).last(), "members: []")
        << "a none list copies as empty";
}

TEST(ZDMPeripheralType, ReadsItsFieldsInOrderAndCopiesThemAsNewCopies)
{
    const auto types =
        fixtureRecords<ZDMPeripheralType>("computers.xml", u"peripheralTypes/peripheralType", 2);
    ASSERT_EQ(types.size(), 2);
    const ZDMPeripheralType &printer = *types[0];
    // The type's name is read but its objectId stays -1, so the name is what identifies it here.
    EXPECT_EQ(Fields().base(printer), QStringList({"objectId: -1", "name: Printer"}));
    ASSERT_TRUE(printer.peripheralTypeFields());
    // Both ASSERTs guard the at() calls below, which need a list that exists and is long enough.
    ASSERT_EQ(printer.peripheralTypeFields()->size(), 3);
    EXPECT_EQ(typeFieldFields(*printer.peripheralTypeFields()->at(0)),
              QStringList({"objectId: -1", "name: \"\"", "fieldNumber: 1", "label: Model", "type: menu",
                           "choices: [Laser, Inkjet]"}));
    // A text field has no choices to offer, and its list is then empty and not null, so it can be
    // walked without a check.
    EXPECT_EQ(typeFieldFields(*printer.peripheralTypeFields()->at(1)),
              QStringList({"objectId: -1", "name: \"\"", "fieldNumber: 2", "label: Tray", "type: text",
                           "choices: []"}));
    // The third label shows that the fields keep the order of the document to the end.
    EXPECT_EQ(printer.peripheralTypeFields()->at(2)->label(), "Colour");

    const ZDMPeripheralType &scanner = *types[1];
    EXPECT_EQ(scanner.name(), "Scanner");
    // A type without fields still has a list, as does one made empty below, so unlike a group's
    // members this pointer is set in both cases.
    ASSERT_TRUE(scanner.peripheralTypeFields());
    EXPECT_TRUE(scanner.peripheralTypeFields()->isEmpty());

    const ZDMPeripheralType empty;
    ASSERT_TRUE(empty.peripheralTypeFields());
    EXPECT_TRUE(empty.peripheralTypeFields()->isEmpty());
    // The temporary lives until the comparison is done, so both lists exist at the same time and
    // different addresses really mean two lists and not memory used again.
    EXPECT_NE(empty.peripheralTypeFields(), ZDMPeripheralType().peripheralTypeFields());
    // choices starts as an empty list even in a field made without an element, again unlike a
    // group's members.
    EXPECT_EQ(typeFieldFields(ZDMPeripheralTypeField()),
              QStringList({"objectId: -1", "name: \"\"", "fieldNumber: 0", "label: \"\"", "type: \"\"",
                           "choices: []"}));

    const std::shared_ptr<ZDMPeripheralType> copy = copyOf(printer);
    // Checked here for the copy and further up for the source, because the loop calls at(0) to
    // at(2) on both.
    ASSERT_EQ(copy->peripheralTypeFields()->size(), 3);
    EXPECT_NE(copy->peripheralTypeFields(), printer.peripheralTypeFields());
    // The copy is compared level by level: the list above, then each field record, then that
    // record's list of choices. Sharing at one level would let an edit to the copy reach the
    // source.
    for (qsizetype i = 0; i < 3; ++i) {
        const ZDMPeripheralTypeField &field = *printer.peripheralTypeFields()->at(i);
        const ZDMPeripheralTypeField &copied = *copy->peripheralTypeFields()->at(i);
        // Compares the addresses of the two records, as both names are references into the lists.
        EXPECT_NE(&copied, &field);
        EXPECT_NE(copied.choices(), field.choices());
        // With the objects known to be separate, this makes sure that their contents are still
        // equal, down to the choices.
        EXPECT_EQ(typeFieldFields(copied), typeFieldFields(field));
    }
}
