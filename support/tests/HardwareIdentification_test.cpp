#include "platform/NetworkInterfaces.h"
#include "platform/ToolMap.h"
#include "support/ZUNOHardwareIdentification.h"
#include "support/ZUNONetworkInterface.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::support;
using zuno::platform::NetworkInterfaceInfo;

namespace {

// Hands out a list the test may change between calls, and counts how often it was asked, which
// shows whether a result was remembered.
class ListedInterfaces : public zuno::platform::NetworkInterfaceSource {
public:
    QList<NetworkInterfaceInfo> interfaces() const override
    {
        ++m_calls;
        return m_list;
    }
    QList<NetworkInterfaceInfo> m_list;
    // Mutable because interfaces() is const and still has to count.
    mutable int m_calls = 0;
};

NetworkInterfaceInfo interface(const QString &name, int index, const QString &address, bool ethernet,
                               bool loopback = false)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.index = index;
    info.hardwareAddress = address;
    info.isEthernet = ethernet;
    info.isLoopback = loopback;
    return info;
}

class MacTable : public ::testing::Test {
protected:
    void SetUp() override { zuno::platform::NetworkInterfaceSource::install(&source); }
    // The source is a member of the fixture, so its pointer has to be taken back before the
    // fixture is destroyed.
    void TearDown() override { zuno::platform::NetworkInterfaceSource::install(nullptr); }
    ListedInterfaces source;
};

} // namespace

// The machine id is confidential: the UUID is an application-specific id derived from it
// (what "systemd-id128 machine-id --app-specific=efc952e46daa4979b0db59050ca8d9c2" prints).
TEST(ZUNOHardwareIdentification, UuidIsDerivedFromTheMachineIdWithoutShowingIt)
{
    zuno::testing::ScopedTempRoot root;
    // The first two rows give one UUID, so neither letter case nor the final newline matters. Text
    // that is not hexadecimal, or that has 34 digits instead of 32, gives an empty answer.
    const struct {
        QByteArray machineId;
        QString uuid;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef\n", "AF630B6C-3BAD-47C2-9E46-48B1D0CD6664"},
        {"0123456789ABCDEF0123456789ABCDEF", "AF630B6C-3BAD-47C2-9E46-48B1D0CD6664"},
        {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", "D329F944-43F1-43B5-8CD9-A8215A06E521"},
        {"not-a-machine-id\n", ""},
        {"0123456789abcdef0123456789abcdef00\n", ""},
    };
    for (const auto &c : cases) {
        // Rewritten for each row within one process, so the UUID has to be worked out from the
        // file each time.
        root.writeFile("etc/machine-id", c.machineId);
        const QString uuid = ZUNOHardwareIdentification::getHardwareUUID();
        EXPECT_EQ(uuid, c.uuid) << c.machineId.toStdString();
        // Hyphens and letter case are ignored, so a machine id merely laid out as a UUID would be
        // caught too. Empty answers have nothing to compare.
        EXPECT_FALSE(!uuid.isEmpty() &&
                     QString(uuid).remove('-').compare(c.machineId.trimmed(), Qt::CaseInsensitive) == 0)
            << "the machine id itself is shown";
    }
    QFile::remove(root.path() + "/etc/machine-id");
    EXPECT_EQ(ZUNOHardwareIdentification::getHardwareUUID(), "");
}

// Every process and every user of the machine gives the same identity.
TEST(ZUNOHardwareIdentification, EveryProcessAndUserAgrees)
{
    zuno::testing::ScopedTempRoot root;
    // Lets other users into the temporary root; the file below gets the same treatment, or the
    // child under another user could not read it.
    QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    QFile::setPermissions(root.writeFile("etc/machine-id", "fedcba9876543210fedcba9876543210\n"),
                          QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const QString uuid = ZUNOHardwareIdentification::getHardwareUUID();
    // 32 hexadecimal digits and four hyphens. It also makes sure the children are not compared
    // with an empty answer.
    ASSERT_EQ(uuid.size(), 36);
    // The result becomes the child's exit status, where 0 means the same UUID.
    const auto sameInChild = [&uuid] {
        return ZUNOHardwareIdentification::getHardwareUUID() == uuid ? 0 : 1;
    };
    EXPECT_EQ(zuno::testing::runInChild(sameInChild), 0) << "another process";
    // Changing to another user takes root.
    if (::geteuid() == 0) {
        EXPECT_EQ(zuno::testing::runUnprivileged(sameInChild), 0) << "another user";
    }
}

TEST_F(MacTable, NamesEthernetInterfacesEn0AndEn1InIndexOrder)
{
    // Listed out of index order on purpose. By index they run lo 1, tun0 2, eth0 3, wlan0 4, so
    // eth0 is the first Ethernet interface and becomes en0, and wlan0 becomes en1.
    source.m_list = {
        interface("wlan0", 4, "aa:bb:cc:dd:ee:04", true),
        interface("lo", 1, "", false, true),
        interface("tun0", 2, "", false),
        interface("eth0", 3, "00:1b:63:84:45:e6", true),
    };
    EXPECT_EQ(ZUNOHardwareIdentification::getMacAddress(), "00.1b.63.84.45.e6");
    EXPECT_EQ(ZUNOHardwareIdentification::getAltMacAddress(), "aa.bb.cc.dd.ee.04");
    // The aliases are added beside the real names, colons become dots, and interfaces without an
    // address stay in the map with empty text.
    const QVariantMap expected = {{"lo", ""},
                                  {"tun0", ""},
                                  {"eth0", "00.1b.63.84.45.e6"},
                                  {"wlan0", "aa.bb.cc.dd.ee.04"},
                                  {"en0", "00.1b.63.84.45.e6"},
                                  {"en1", "aa.bb.cc.dd.ee.04"}};
    EXPECT_EQ(ZUNOHardwareIdentification::getAllMacAddresses(), expected);
    EXPECT_FALSE(ZUNOHardwareIdentification::getAllMacAddresses().value("lo").toString().isNull());

    // Filled once: later changes of the machine are not seen by this process.
    source.m_list = {interface("eth9", 1, "00:00:00:00:00:09", true)};
    EXPECT_EQ(ZUNOHardwareIdentification::getAllMacAddresses(), expected);
    // Five lookups were made in this test, and the first one filled the table for the rest.
    EXPECT_EQ(source.m_calls, 1);
}

TEST_F(MacTable, IsAskedAgainWhileEmptyAndHasNoEn1WithOneEthernet)
{
    EXPECT_EQ(ZUNOHardwareIdentification::getMacAddress(), "");
    EXPECT_FALSE(ZUNOHardwareIdentification::getMacAddress().isNull());
    source.m_list = {interface("lo", 1, "", false, true), interface("enp3s0", 2, "02:00:00:00:00:01", true)};
    EXPECT_EQ(ZUNOHardwareIdentification::getMacAddress(), "02.00.00.00.00.01");
    // One Ethernet interface fills en0 and leaves no en1. The table has an entry by now, so this
    // lookup does not ask the source again.
    EXPECT_EQ(ZUNOHardwareIdentification::getAltMacAddress(), "");
    EXPECT_EQ(source.m_calls, 3); // twice while empty, then filled
}

namespace {

// A networksetup with canned answers: the service list, and details per service.
class FakeNetworkSetup : public zuno::testing::TempRootTest {
protected:
    // Writes a script that answers the list and one getinfo branch per service. The texts are
    // placed inside single quotes in the shell code, so they must not contain one. The arguments
    // of each run are added as one line to a log beside the script.
    void install(const QByteArray &list, const QList<QPair<QByteArray, QByteArray>> &details)
    {
        QByteArray script = "#!/bin/sh\necho \"$*\" >> \"$0.log\"\ncase \"$1\" in\n"
                            "-listallnetworkservices) printf '%s' '" +
                            list + "';;\n-getinfo) case \"$2\" in\n";
        // The quotes make a service name match literally, so an asterisk in it is no wildcard.
        for (const auto &[service, output] : details)
            script += "'" + service + "') printf '%s' '" + output + "';;\n";
        // The header and the empty last line of the list are asked about like services and end up
        // in this branch, with status 4.
        script += "*) echo \"$2 is not a recognized network service.\"; exit 4;;\nesac;;\nesac\n";
        const QString path = root.writeFile("bin/networksetup", script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        zuno::platform::overrideTool("/usr/sbin/networksetup", path);
    }
    // An empty path takes the override back, so later tests don't run a script from a folder that
    // is gone.
    void TearDown() override { zuno::platform::overrideTool("/usr/sbin/networksetup", QString()); }
    QStringList runs() const
    {
        // The first run creates the log, so a missing file means the tool was not run. The skipped
        // empty part is the one after the last newline.
        QFile log(root.path() + "/bin/networksetup.log");
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }
};

const QByteArray kHeader = "An asterisk (*) denotes that a network service is disabled.\n";

} // namespace

TEST_F(FakeNetworkSetup, ReadsEveryListedServiceAndItsDetails)
{
    install(kHeader + "Wi-Fi\nEthernet\n",
            {{"Wi-Fi", "DHCP Configuration\nClient ID: \nIPv6: Automatic\nIPv6 IP address: none\n"
                       "Wi-Fi ID: aa:bb:cc:dd:ee:ff\n"},
             {"Ethernet",
              "DHCP Configuration\nIP address: 10.0.0.5\nSubnet mask: 255.255.255.0\nRouter: 10.0.0.1\n"
              "Client ID: \nIPv6: Automatic\nIPv6 IP address: fe80::1:2:3\nIPv6 Router: fe80::1\n"
              "Ethernet Address: 00:1b:63:84:45:e6\n"}});
    const QList<ZUNONetworkInterface> services = ZUNONetworkInterface::findAvailableNetworkInterfaces();
    ASSERT_EQ(services.size(), 4); // the header and the empty last line are entries too
    // Each entry of the list is asked about once and in order. The trailing space in the last line
    // comes from the empty name.
    EXPECT_EQ(runs(), QStringList({"-listallnetworkservices", "-getinfo " + kHeader.trimmed(),
                                   "-getinfo Wi-Fi", "-getinfo Ethernet", "-getinfo "}));
    // The failed answers for the header and the empty entry set no address.
    EXPECT_TRUE(services[0].ipAddress().isNull());
    EXPECT_TRUE(services[3].ipAddress().isNull());

    const ZUNONetworkInterface &wifi = services[1];
    EXPECT_EQ(wifi.name(), "Wi-Fi");
    // "IPv6 IP address: none" must not be taken for the plain "IP address", which this service
    // lacks. The client ID does have a line, with nothing after the colon, so it is empty and not
    // null.
    EXPECT_TRUE(wifi.ipAddress().isNull());
    EXPECT_EQ(wifi.clientID(), "");
    EXPECT_FALSE(wifi.clientID().isNull());
    EXPECT_EQ(wifi.wifiID(), "aa:bb:cc:dd:ee:ff");
    EXPECT_FALSE(wifi.hasInternetConnection());

    const ZUNONetworkInterface &ethernet = services[2];
    EXPECT_EQ(ethernet.ipAddress(), "10.0.0.5");
    EXPECT_EQ(ethernet.subnetMask(), "255.255.255.0");
    EXPECT_EQ(ethernet.router(), "10.0.0.1");
    EXPECT_EQ(ethernet.ipv6(), "Automatic");
    EXPECT_EQ(ethernet.ipv6IPAddress(), "fe80::1:2:3");
    EXPECT_EQ(ethernet.ipv6Router(), "fe80::1");
    EXPECT_EQ(ethernet.ethernetAddress(), "00:1b:63:84:45:e6");
    EXPECT_TRUE(ethernet.isEthernetConnected());

    // Wi-Fi comes first but has no address, so the next service that has one decides.
    EXPECT_EQ(ZUNONetworkInterface::currentIPAddress(), "10.0.0.5");
    EXPECT_TRUE(ZUNONetworkInterface::hasActiveEthernetConnection());
}

TEST_F(FakeNetworkSetup, AnAddressWithoutEthernetIsNoEthernetConnection)
{
    // Both services have an address and the first in the list wins. The "(null)" given as Ethernet
    // address must count as none, or the VPN would pass for an Ethernet connection.
    install(kHeader + "VPN\nWi-Fi\n", {{"VPN", "IP address: 10.8.0.2\nEthernet Address: (null)\n"},
                                       {"Wi-Fi", "IP address: 192.168.1.9\nWi-Fi ID: aa:bb:cc:dd:ee:ff\n"}});
    EXPECT_EQ(ZUNONetworkInterface::currentIPAddress(), "10.8.0.2");
    EXPECT_FALSE(ZUNONetworkInterface::hasActiveEthernetConnection());
}

TEST_F(FakeNetworkSetup, NoAddressAnywhereAndNoTool)
{
    install(kHeader + "Wi-Fi\n", {{"Wi-Fi", "IPv6: Automatic\n"}});
    EXPECT_TRUE(ZUNONetworkInterface::currentIPAddress().isNull());
    EXPECT_FALSE(ZUNONetworkInterface::hasActiveEthernetConnection());

    // Points at a path with no file, so the tool can't start. The output is then null, and the
    // calls built on it answer with nothing instead of failing.
    zuno::platform::overrideTool("/usr/sbin/networksetup", root.path() + "/missing/networksetup");
    EXPECT_TRUE(ZUNONetworkInterface::networkServiceOutput().isNull());
    EXPECT_TRUE(ZUNONetworkInterface::findAvailableNetworkInterfaces().isEmpty());
    EXPECT_TRUE(ZUNONetworkInterface::currentIPAddress().isNull());
    EXPECT_FALSE(ZUNONetworkInterface::hasActiveEthernetConnection());
}

TEST(ZUNONetworkInterface, DetailLinesSplitAtTheFirstColon)
{
    ZUNONetworkInterface service("Ethernet");
    for (const QString line : {"Ethernet Address: 00:1b:63:84:45:e6", "IPv6 IP address:  2001:db8::1 ",
                               "Client ID:", "no colon here", "IP address: 1.2.3.4", "IP address: 5.6.7.8"})
        service.addOutputLineToAttributes(line);
    // The lines are first gathered by key; this step carries them over to the properties, so it
    // has to follow the last added line.
    service.populatePropertiesFromDetailHash();
    EXPECT_EQ(service.ethernetAddress(), "00:1b:63:84:45:e6");
    EXPECT_EQ(service.ipv6IPAddress(), "2001:db8::1");
    EXPECT_EQ(service.clientID(), "");
    EXPECT_EQ(service.ipAddress(), "5.6.7.8");
    EXPECT_TRUE(service.router().isNull());
}

// The stand-in on this machine: every service it lists is a non-loopback interface, and
// its details parse into the properties.
TEST(NetworkSetupStandIn, ListsTheMachinesInterfacesAsServices)
{
    const QStringList lines = ZUNONetworkInterface::networkServiceOutputToArray();
    // The header and the empty text after the final newline are there even on a machine with no
    // interface but loopback.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), "An asterisk (*) denotes that a network service is disabled.");
    EXPECT_EQ(lines.last(), "");
    QStringList expected;
    for (const NetworkInterfaceInfo &info : zuno::platform::NetworkInterfaceSource::instance().interfaces()) {
        if (!info.isLoopback)
            expected << info.name;
    }
    // Leaves out the first and last line: of five lines, the three in the middle remain. Their
    // order has to match as well.
    EXPECT_EQ(lines.mid(1, lines.size() - 2), expected);
    for (const ZUNONetworkInterface &service : ZUNONetworkInterface::findAvailableNetworkInterfaces()) {
        // The header and the empty entry come back as services too, but are no interfaces.
        if (!expected.contains(service.name()))
            continue;
        EXPECT_FALSE(service.ipv6().isNull()) << service.name().toStdString();
        // Exactly one of the two must be set: a service has either an Ethernet address or a Wi-Fi
        // ID.
        EXPECT_TRUE(service.ethernetAddress().isNull() != service.wifiID().isNull())
            << service.name().toStdString();
    }
}
