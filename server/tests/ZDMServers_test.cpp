#include "server/ZDMFileServer.h"
#include "server/ZDMNetBootServer.h"
#include "server/ZDMNetworkSegment.h"
#include "server/ZDMSoftwareUpdateServer.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

QStringList fileServerFields(const ZDMFileServer &s)
{
    return Fields()
        .base(s)
        .text("ip", s.ip())
        .text("share", s.share())
        .text("type", s.type())
        .text("zone", s.zone())
        .text("domain", s.domain())
        .text("username", s.username())
        .text("password", s.password())
        .text("adminUsername", s.adminUsername())
        .text("adminPassword", s.adminPassword())
        .text("port", s.port())
        .text("backupID", s.backupID())
        .flag("master", s.isMaster());
}

QStringList netBootServerFields(const ZDMNetBootServer &s)
{
    return Fields()
        .base(s)
        .text("server", s.server())
        .text("args", s.args())
        .text("file", s.file())
        .text("device", s.device());
}

QStringList softwareUpdateServerFields(const ZDMSoftwareUpdateServer &s)
{
    return Fields()
        .base(s)
        .text("ipAddress", s.ipAddress())
        .text("port", s.port())
        .flag("systemWide", s.systemWide());
}

QStringList segmentFields(const ZDMNetworkSegment &s)
{
    return Fields()
        .base(s)
        .text("startingIPAddress", s.startingIPAddress())
        .text("endingIPAddress", s.endingIPAddress())
        .integer("buildingID", s.buildingID())
        .integer("departmentID", s.departmentID())
        .integer("fileServerID", s.fileServerID())
        .integer("softwareUpdateServerID", s.softwareUpdateServerID())
        .integer("netBootServerID", s.netBootServerID());
}

} // namespace

TEST(ZDMFileServer, ReadsEveryKeyAndCopiesEveryField)
{
    const auto servers = fixtureRecords<ZDMFileServer>("servers.xml", u"fileservers/fileserver", 3);
    ASSERT_EQ(servers.size(), 3);
    EXPECT_EQ(fileServerFields(*servers[0]),
              QStringList({"objectId: 11", "name: Main Share", "ip: 10.0.1.20", "share: Deploy", "type: AFP",
                           "zone: Zone A", "domain: CORP", "username: reader", "password: read-pw",
                           "adminUsername: keeper", "adminPassword: keeper-pw", "port: 548", "backupID: 13",
                           "master: YES"}));
    // Named under "name" rather than "displayname"; an empty master element.
    EXPECT_EQ(fileServerFields(*servers[1]).mid(0, 3),
              QStringList({"objectId: 12", "name: \"\"", "ip: 10.0.1.21"}));
    EXPECT_EQ(fileServerFields(*servers[1]).last(2), QStringList({"backupID: \"\"", "master: NO"}));
    EXPECT_EQ(fileServerFields(*servers[2]).last(), "master: NO");

    EXPECT_EQ(
        fileServerFields(ZDMFileServer()),
        QStringList({"objectId: -1", "name: \"\"", "ip: \"\"", "share: \"\"", "type: \"\"", "zone: \"\"",
                     "domain: \"\"", "username: \"\"", "password: \"\"", "adminUsername: \"\"",
                     "adminPassword: \"\"", "port: \"\"", "backupID: (none)", "master: NO"}));
    expectCopyHoldsTheFields(*servers[0], fileServerFields);
    expectCopyHoldsTheFields(ZDMFileServer(), fileServerFields);
}

TEST(ZDMNetBootServer, ReadsEveryKeyAndCopiesEveryField)
{
    const auto servers = fixtureRecords<ZDMNetBootServer>("servers.xml", u"netBootServers/netBootServer", 1);
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(netBootServerFields(*servers[0]),
              QStringList({"objectId: 21", "name: Boot One", "server: 10.0.1.30", "args: -v",
                           "file: boot.dmg", "device: en1"}));
    EXPECT_EQ(netBootServerFields(ZDMNetBootServer()),
              QStringList({"objectId: -1", "name: \"\"", "server: \"\"", "args: \"\"", "file: \"\"",
                           "device: \"\""}));
    expectCopyHoldsTheFields(*servers[0], netBootServerFields);
}

TEST(ZDMSoftwareUpdateServer, ReadsEveryKeyAndCopiesEveryField)
{
    const auto servers = fixtureRecords<ZDMSoftwareUpdateServer>("servers.xml", u"suses/sus", 1);
    ASSERT_EQ(servers.size(), 1);
    EXPECT_EQ(softwareUpdateServerFields(*servers[0]),
              QStringList({"objectId: 31", "name: Updates", "ipAddress: 10.0.1.40", "port: 8088",
                           "systemWide: YES"}));
    EXPECT_EQ(softwareUpdateServerFields(ZDMSoftwareUpdateServer()),
              QStringList({"objectId: -1", "name: \"\"", "ipAddress: \"\"", "port: \"\"", "systemWide: NO"}));
    expectCopyHoldsTheFields(*servers[0], softwareUpdateServerFields);
}

TEST(ZDMNetworkSegment, ReadsEveryKeyAndCopiesEveryField)
{
    const auto segments =
        fixtureRecords<ZDMNetworkSegment>("servers.xml", u"network_segments/network_segment", 3);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segmentFields(*segments[0]),
              QStringList({"objectId: 41", "name: Office", "startingIPAddress: 10.0.1.1",
                           "endingIPAddress: 10.0.1.254", "buildingID: 51", "departmentID: 61",
                           "fileServerID: 11", "softwareUpdateServerID: 31", "netBootServerID: 21"}));
    EXPECT_EQ(segmentFields(*segments[2]).mid(2, 2),
              QStringList({"startingIPAddress: \"\"", "endingIPAddress: 10.2.0.9"}));
    EXPECT_EQ(segmentFields(ZDMNetworkSegment()),
              QStringList({"objectId: -1", "name: \"\"", "startingIPAddress: (none)",
                           "endingIPAddress: (none)", "buildingID: 0", "departmentID: 0", "fileServerID: 0",
                           "softwareUpdateServerID: 0", "netBootServerID: 0"}));
    expectCopyHoldsTheFields(*segments[0], segmentFields);
}

TEST(ZDMNetworkSegment, IncludesAddressesOfItsRangeInAddressOrder)
{
    const auto segments =
        fixtureRecords<ZDMNetworkSegment>("servers.xml", u"network_segments/network_segment", 3);
    ASSERT_EQ(segments.size(), 3);
    ZDMNetworkSegment acrossBlocks;
    acrossBlocks.setStartingIPAddress(QStringLiteral("10.1.255.1"));
    acrossBlocks.setEndingIPAddress(QStringLiteral("10.2.0.5"));
    const ZDMNetworkSegment unset;
    struct Case {
        const ZDMNetworkSegment &segment;
        QString address;
        bool included;
    };
    const ZDMNetworkSegment &office = *segments[0]; // 10.0.1.1 - 10.0.1.254
    const ZDMNetworkSegment &lab = *segments[1];    // 10.1.1.5 - 10.1.2.10
    const Case cases[] = {
        {office, "10.0.1.100", true},
        {office, "10.0.1.1", true},
        {office, "10.0.1.254", true},
        {office, "10.0.1.0", false},
        {office, "10.0.1.255", false},
        {office, "10.0.2.100", false},
        {office, "10.0.1.100:8080", true},
        {office, "10.0.1.255:80", false},
        {lab, "10.1.1.200", true}, // past the end's last part, inside in address order
        {lab, "10.1.2.3", true},   // before the start's last part, inside too
        {lab, "10.1.1.4", false},
        {lab, "10.1.2.11", false},
        {acrossBlocks, "10.2.0.1", false},
        {office, "10.0.1", false},
        {office, "10.0.1.300", false},
        {office, "ten.0.1.5", false},
        {office, "", false},
        {office, QString(), false},
        {*segments[2], "10.2.0.1", false}, // no start
        {unset, "10.0.1.1", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.segment.isIPAddressIncluded(c.address), c.included)
            << c.address.toStdString() << " in " << c.segment.startingIPAddress().toStdString() << " - "
            << c.segment.endingIPAddress().toStdString();
    }
}
