#include "server/ZDMThisComputer.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

QStringList computerInfoFields(const ZDMComputerInfo &i)
{
    return Fields()
        .base(i)
        .integer("siteId", i.siteId())
        .text("siteName", i.siteName())
        .integer("computerID", i.computerID())
        .text("assetTag", i.assetTag())
        .text("barCode1", i.barCode1())
        .text("barCode2", i.barCode2())
        .text("defaultFileServerID", i.defaultFileServerID())
        .text("fileServerID", i.fileServerID())
        .text("defaultNetBootServerID", i.defaultNetBootServerID())
        .text("defaultSoftwareUpdateServerID", i.defaultSoftwareUpdateServerID())
        .text("sshAccount", i.sshAccount())
        .text("sshPassword", i.sshPassword());
}

QStringList purchasingFields(const ZDMComputerPurchasingInfo &p)
{
    return Fields()
        .base(p)
        .text("poNumber", p.poNumber())
        .date("poDate", p.poDate())
        .text("vendor", p.vendor())
        .date("warrantyExpiresDate", p.warrantyExpiresDate())
        .text("appleCareID", p.appleCareID())
        .date("leaseExpiresDate", p.leaseExpiresDate())
        .text("osAppleCareID", p.osAppleCareID())
        .date("osAppleCareExpiresDate", p.osAppleCareExpiresDate())
        .flag("purchased", p.isPurchased())
        .flag("leased", p.isLeased())
        .integer("lifeExpectancy", p.lifeExpectancy())
        .text("purchasingAccount", p.purchasingAccount())
        .text("purchasingContact", p.purchasingContact())
        .text("purchasePrice", p.purchasePrice());
}

QStringList locationFields(const ZDMLocationInfo &l)
{
    return Fields()
        .base(l)
        .text("userName", l.userName())
        .text("realName", l.realName())
        .text("email", l.email())
        .text("position", l.position())
        .text("building", l.building())
        .text("department", l.department())
        .text("room", l.room())
        .text("phone", l.phone())
        .text("ldapServerID", l.ldapServerID())
        .text("ldapUserID", l.ldapUserID());
}

} // namespace

TEST(ZDMThisComputer, ReadsTheFirstOfEachInformationElementAndThePeripherals)
{
    const auto computers = fixtureRecords<ZDMThisComputer>("thiscomputer.xml", u"thisComputer", 2);
    ASSERT_EQ(computers.size(), 2);
    const ZDMThisComputer &full = *computers[0];
    ASSERT_TRUE(full.computerInfo() && full.computerPurchasingInfo() && full.locationInfo());
    // "site_id" as an attribute; "007" kept as written.
    EXPECT_EQ(
        computerInfoFields(*full.computerInfo()),
        QStringList({"objectId: -1", "name: lab-01", "siteId: 4", "siteName: Main Campus", "computerID: 101",
                     "assetTag: AT-0101", "barCode1: BC-1", "barCode2: BC-2", "defaultFileServerID: 011",
                     "fileServerID: 007", "defaultNetBootServerID: 021", "defaultSoftwareUpdateServerID: 031",
                     "sshAccount: keeper", "sshPassword: c2VjcmV0"}));
    // "4 years" gives 4.
    EXPECT_EQ(purchasingFields(*full.computerPurchasingInfo()),
              QStringList({"objectId: -1", "name: \"\"", "poNumber: PO-77", "poDate: 2024-02-03T04:05:06Z",
                           "vendor: Vendor Co", "warrantyExpiresDate: 2027-02-03T00:00:00Z",
                           "appleCareID: AC-1", "leaseExpiresDate: 2026-06-30T12:00:00Z",
                           "osAppleCareID: OSAC-1", "osAppleCareExpiresDate: 2028-01-01T00:00:00Z",
                           "purchased: YES", "leased: YES", "lifeExpectancy: 4", "purchasingAccount: ACC-9",
                           "purchasingContact: Pat Buyer", "purchasePrice: 1299.00"}));
    EXPECT_EQ(
        locationFields(*full.locationInfo()),
        QStringList({"objectId: -1", "name: \"\"", "userName: jdoe", "realName: Jane Doe",
                     "email: jdoe@example.com", "position: Analyst", "building: North", "department: Finance",
                     "room: 204", "phone: 555-0101", "ldapServerID: 3", "ldapUserID: uid-7"}));
    ASSERT_TRUE(full.peripherals());
    ASSERT_EQ(full.peripherals()->size(), 2);
    EXPECT_EQ(full.peripherals()->at(0)->assetID(), 301);
    EXPECT_EQ(full.peripherals()->at(1)->assetID(), 302);

    const ZDMThisComputer &bare = *computers[1];
    EXPECT_FALSE(bare.computerInfo());
    EXPECT_FALSE(bare.locationInfo());
    ASSERT_TRUE(bare.peripherals()) << "without a peripherals element: an empty list";
    EXPECT_TRUE(bare.peripherals()->isEmpty());
    // An empty element: texts "", dates none, no defaults of its own.
    ASSERT_TRUE(bare.computerPurchasingInfo());
    EXPECT_EQ(
        purchasingFields(*bare.computerPurchasingInfo()).mid(2, 4),
        QStringList({"poNumber: \"\"", "poDate: (none)", "vendor: \"\"", "warrantyExpiresDate: (none)"}));
}

TEST(ZDMThisComputer, RecordsMadeEmptyHoldNoneZeroAndNo)
{
    const ZDMThisComputer empty;
    EXPECT_FALSE(empty.computerInfo() || empty.computerPurchasingInfo() || empty.locationInfo() ||
                 empty.peripherals());
    EXPECT_EQ(
        computerInfoFields(ZDMComputerInfo()),
        QStringList({"objectId: -1", "name: \"\"", "siteId: 0", "siteName: (none)", "computerID: 0",
                     "assetTag: (none)", "barCode1: (none)", "barCode2: (none)",
                     "defaultFileServerID: (none)", "fileServerID: (none)", "defaultNetBootServerID: (none)",
                     "defaultSoftwareUpdateServerID: (none)", "sshAccount: (none)", "sshPassword: (none)"}));
    EXPECT_EQ(
        purchasingFields(ZDMComputerPurchasingInfo()),
        QStringList({"objectId: -1", "name: \"\"", "poNumber: (none)", "poDate: (none)", "vendor: (none)",
                     "warrantyExpiresDate: (none)", "appleCareID: (none)", "leaseExpiresDate: (none)",
                     "osAppleCareID: (none)", "osAppleCareExpiresDate: (none)", "purchased: NO", "leased: NO",
                     "lifeExpectancy: 0", "purchasingAccount: (none)", "purchasingContact: (none)",
                     "purchasePrice: (none)"}));
    EXPECT_EQ(locationFields(ZDMLocationInfo()),
              QStringList({"objectId: -1", "name: \"\"", "userName: (none)", "realName: (none)",
                           "email: (none)", "position: (none)", "building: (none)", "department: (none)",
                           "room: (none)", "phone: (none)", "ldapServerID: (none)", "ldapUserID: (none)"}));
}

TEST(ZDMThisComputer, ACopyHoldsCopiesOfItsRecordsAndOfItsPeripherals)
{
    const auto computers = fixtureRecords<ZDMThisComputer>("thiscomputer.xml", u"thisComputer", 2);
    ASSERT_EQ(computers.size(), 2);
    const ZDMThisComputer &full = *computers[0];
    const std::shared_ptr<ZDMThisComputer> copy = copyOf(full);
    ASSERT_TRUE(copy->computerInfo() && copy->computerPurchasingInfo() && copy->locationInfo());
    EXPECT_NE(copy->computerInfo(), full.computerInfo());
    EXPECT_EQ(computerInfoFields(*copy->computerInfo()), computerInfoFields(*full.computerInfo()));
    EXPECT_NE(copy->computerPurchasingInfo(), full.computerPurchasingInfo());
    EXPECT_EQ(purchasingFields(*copy->computerPurchasingInfo()),
              purchasingFields(*full.computerPurchasingInfo()));
    EXPECT_NE(copy->locationInfo(), full.locationInfo());
    EXPECT_EQ(locationFields(*copy->locationInfo()), locationFields(*full.locationInfo()));
    ASSERT_TRUE(copy->peripherals());
    ASSERT_EQ(copy->peripherals()->size(), 2);
    EXPECT_NE(copy->peripherals(), full.peripherals());
    EXPECT_NE(copy->peripherals()->at(0), full.peripherals()->at(0)) << "peripherals are copied";
    EXPECT_EQ(copy->peripherals()->at(0)->name(), "Desk printer");

    const std::shared_ptr<ZDMThisComputer> fromBare = copyOf(*computers[1]);
    EXPECT_FALSE(fromBare->computerInfo()) << "a none record stays none";
    const std::shared_ptr<ZDMThisComputer> fromEmpty = copyOf(ZDMThisComputer());
    ASSERT_TRUE(fromEmpty->peripherals()) << "a none list copies as empty";
    EXPECT_TRUE(fromEmpty->peripherals()->isEmpty());

    expectCopyHoldsTheFields(*full.computerInfo(), computerInfoFields);
    expectCopyHoldsTheFields(*full.computerPurchasingInfo(), purchasingFields);
    expectCopyHoldsTheFields(*full.locationInfo(), locationFields);
}
