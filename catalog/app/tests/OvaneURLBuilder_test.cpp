// The catalog page and resource URLs, with the clock, the interfaces, the machine id and
// networksetup under the test's control (local time is UTC: the program runs with TZ=UTC0).
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "platform/AppInfo.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "testing/FakeTool.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace ovane;
using zuno::platform::NetworkInterfaceInfo;
using zuno::platform::NetworkInterfaceSource;

namespace {

// Kept without a final slash: the expected URLs append "/ovane2/..." straight to it, and the slash
// test adds its own "/" to get the second spelling.
const QString kServer = QStringLiteral("http://127.0.0.1:8080");
// The hardware UUID derived from the machine id below.
const QString kUuid = QStringLiteral("AF630B6C-3BAD-47C2-9E46-48B1D0CD6664");
// SetUp writes this into the temporary Info.plist, and the tests expect it back as ovVersion.
const QString kVersion = QStringLiteral("9.4.1");

// Hands out whatever list holds at the moment of the call. The list is public so that the fixture
// can swap its contents between cases.
class FixedInterfaces : public NetworkInterfaceSource {
public:
    QList<NetworkInterfaceInfo> interfaces() const override { return list; }
    QList<NetworkInterfaceInfo> list;
};

// The colons of the address come back as dots in the URLs, and neither name nor index shows there:
// enp1s0 with index 2 is expected as en0=00.11.22.33.44.55.
NetworkInterfaceInfo ethernet(const QString &name, int index, const QString &address)
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.index = index;
    info.hardwareAddress = address;
    info.isEthernet = true;
    return info;
}

// Puts process-wide settings (bundle path, interface source, tool path) under the test's control
// in SetUp and gives them up in TearDown, so that no test leaves them behind for the next. The
// root comes from the base class and so exists before the members here that build paths from it.
class CatalogURLs : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        // kUuid belongs to exactly this id; changing one means changing the other.
        root.writeFile("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
        const QString info = root.makePath("Ovane/Info.plist");
        ASSERT_TRUE(
            zuno::platform::writePropertyList(info, QVariantMap{{"CFBundleShortVersionString", kVersion}}));
        // Read before the next line replaces it, since TearDown puts this value back.
        m_bundle = zuno::platform::AppInfo::instance().bundlePath();
        // The bundle path is the folder that holds Info.plist, not the file itself.
        zuno::platform::AppInfo::instance().setBundlePath(QFileInfo(info).absolutePath());
        setInterfaces(2);
        networksetup.setReadsStdin(false);
        // A heading line, then a single service. Its name is what the wired cases expect as
        // networkRequirements=Ethernet.
        networksetup.addAnswer("-listallnetworkservices",
                               "An asterisk (*) denotes that a network service is disabled.\nEthernet\n");
        setWiredConnection(true);
        zuno::platform::overrideTool("/usr/sbin/networksetup", networksetup.path());
    }
    void TearDown() override
    {
        zuno::platform::overrideTool("/usr/sbin/networksetup", QString());
        // The installed source is a pointer to a member of this fixture, so it has to go before
        // the fixture is destroyed.
        NetworkInterfaceSource::install(nullptr);
        zuno::platform::AppInfo::instance().setBundlePath(m_bundle);
    }

    // Starts from the full pair each time, so a case with two interfaces can follow one with a
    // single interface. A count of 1 keeps only enp1s0.
    void setInterfaces(int count)
    {
        m_interfaces.list = {ethernet("enp1s0", 2, "00:11:22:33:44:55"),
                             ethernet("enp2s0", 3, "66:77:88:99:aa:bb")};
        m_interfaces.list = m_interfaces.list.mid(0, count);
        // A new install makes the support library read the interfaces again.
        NetworkInterfaceSource::install(&m_interfaces);
    }
    // Each service's details are the wired answer, or without a hardware address none is wired.
    void setWiredConnection(bool active)
    {
        // The unwired script answers -getinfo with an IP address alone and exits, so the usual
        // answer with its Ethernet Address line is not reached. Other arguments fall through the
        // condition, which keeps the service listing working.
        networksetup.setScript(
            active ? "" : "if [ \"$1\" = -getinfo ]; then echo 'IP address: 10.0.0.5'; exit 0; fi");
    }
    // Counts the listings since the fixture was built, adding 1 for each run whose first argument
    // matches. value(0) yields an empty string for a run without arguments, where indexing would
    // be out of range.
    int serviceListings() const
    {
        int count = 0;
        for (const QStringList &run : networksetup.recordedRuns())
            count += run.value(0) == "-listallnetworkservices";
        return count;
    }

    // A Tuesday, 09:05 local time.
    zuno::testing::ManualClock clock{QDateTime(QDate(2026, 1, 6), QTime(9, 5, 30), Qt::UTC)};
    zuno::testing::FakeTool networksetup{root.makePath("bin"), "networksetup",
                                         "IP address: 10.0.0.5\nEthernet Address: 00:11:22:33:44:55\n"};

private:
    // Installed by address, so it must stay in place for as long as the source is in use.
    FixedInterfaces m_interfaces;
    QString m_bundle;
};

} // namespace

TEST_F(CatalogURLs, TheCatalogPageNamesTheComputerTheMomentAndTheUser)
{
    // The clock's Tuesday 09:05:30 gives tue, 09 and 05: hour and minute keep their leading zero
    // and the seconds are dropped. The string stops at the equals sign so that each case can add
    // Ethernet or Unknown.
    const QString query = "&day=tue&clientHour=09&clientMinute=05&networkRequirements=";
    const QString tail = "&localUsername=jdoe&ovVersion=" + kVersion;
    struct Case {
        const char *name;
        QString server;
        int interfaces;
        bool wired;
        QString user;
        bool withClientParameters;
        QString expected;
    };
    // The short-form cases leave two interfaces and a wired connection in place, to show that none
    // of it enters that URL. In "query characters", a&b=c#d+e must become a%26b%3Dc%23d%2Be, or
    // the name would split the query. In "placeholders in values", the server's %2 has to survive
    // and the user %1 to become %251; filling a template one value after another could replace
    // these markers inside values already inserted.
    const QList<Case> cases = {
        {"one address", kServer, 1, true, "jdoe", true,
         kServer + "/ovane2/index.html?en0=00.11.22.33.44.55&uuid=" + kUuid + query + "Ethernet" + tail},
        {"two addresses", kServer, 2, true, "jdoe", true,
         kServer + "/ovane2/index.html?en0=00.11.22.33.44.55&en1=66.77.88.99.aa.bb&uuid=" + kUuid + query +
             "Ethernet" + tail},
        {"no wired connection", kServer, 1, false, "jdoe", true,
         kServer + "/ovane2/index.html?en0=00.11.22.33.44.55&uuid=" + kUuid + query + "Unknown" + tail},
        {"short form", kServer, 2, true, "jdoe", false,
         kServer + "/ovane2/index.html?localUsername=jdoe&ovVersion=" + kVersion},
        {"a space", kServer, 2, true, "first last", false,
         kServer + "/ovane2/index.html?localUsername=first%20last&ovVersion=" + kVersion},
        {"letters beyond ASCII", kServer, 2, true, QString::fromUtf8("jöran"), false,
         kServer + "/ovane2/index.html?localUsername=j%C3%B6ran&ovVersion=" + kVersion},
        {"query characters", kServer, 2, true, "a&b=c#d+e", false,
         kServer + "/ovane2/index.html?localUsername=a%26b%3Dc%23d%2Be&ovVersion=" + kVersion},
        {"placeholders in values", "http://h/%2", 2, true, "%1", false,
         "http://h/%2/ovane2/index.html?localUsername=%251&ovVersion=" + kVersion},
        {"no server", QString(), 2, true, "jdoe", false,
         "/ovane2/index.html?localUsername=jdoe&ovVersion=" + kVersion},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        // Both settings are made anew for each case, because the previous one may have left a
        // single interface or no wired connection.
        setInterfaces(each.interfaces);
        setWiredConnection(each.wired);
        OvaneClientPreferences preferences;
        // A null server stands for a preference that was never set: the map then has no vrq_url
        // key, and the URL is expected to start at its path.
        preferences.setVrqPreferences(each.server.isNull() ? QVariantMap()
                                                           : QVariantMap{{"vrq_url", each.server}});
        EXPECT_EQ(OvaneURLBuilder(preferences, each.user).getOvaneURL(each.withClientParameters),
                  each.expected);
    }
}

TEST_F(CatalogURLs, OneSlashJoinsTheServerAndEachPathWhetherOrNotTheServerEndsWithOne)
{
    const QString limits = "&day=tue&clientHour=09&clientMinute=05&networkRequirements=Ethernet";
    const QString tail = "&localUsername=jdoe&ovVersion=" + kVersion;
    struct Form {
        const char *name;
        int interfaces;
        // A callable per form lets one loop check both the page URLs and the resource URL.
        std::function<QString(const OvaneURLBuilder &)> build;
        // Has no leading slash, as the comparison below supplies the one that joins it to the
        // server.
        QString path;
    };
    const Form forms[] = {
        {"full", 2, [](const OvaneURLBuilder &builder) { return builder.getOvaneURL(true); },
         "ovane2/index.html?en0=00.11.22.33.44.55&en1=66.77.88.99.aa.bb&uuid=" + kUuid + limits + tail},
        {"without the second address", 1,
         [](const OvaneURLBuilder &builder) { return builder.getOvaneURL(true); },
         "ovane2/index.html?en0=00.11.22.33.44.55&uuid=" + kUuid + limits + tail},
        {"short", 2, [](const OvaneURLBuilder &builder) { return builder.getOvaneURL(false); },
         "ovane2/index.html?localUsername=jdoe&ovVersion=" + kVersion},
        {"resources", 2, [](const OvaneURLBuilder &builder) { return builder.getOvaneResourceURL(); },
         "ovane2/ovresource"},
    };
    // Each server as the client tool writes it (with a final "/") and as typed without one.
    const QString servers[] = {kServer, kServer + "/base"};
    for (const Form &form : forms) {
        setInterfaces(form.interfaces);
        for (const QString &server : servers) {
            // Both spellings must give the same URL: for the server with /base, stored with or
            // without the final slash, the result continues /base/ovane2/ and never
            // /base//ovane2/.
            for (const QString &stored : {server, server + "/"}) {
                SCOPED_TRACE(std::string(form.name) + ", server " + stored.toStdString());
                OvaneClientPreferences preferences;
                preferences.setVrqPreferences(QVariantMap{{"vrq_url", stored}});
                EXPECT_EQ(form.build(OvaneURLBuilder(preferences, "jdoe")), server + "/" + form.path);
            }
        }
    }
}

TEST_F(CatalogURLs, TheResourceBaseAsksNothingOfTheNetwork)
{
    OvaneClientPreferences preferences;
    preferences.setVrqPreferences(QVariantMap{{"vrq_url", kServer}});
    EXPECT_EQ(OvaneURLBuilder(preferences, "jdoe").getOvaneResourceURL(), kServer + "/ovane2/ovresource");
    // The page URL lists the services once per call, as the next test counts, so zero here shows
    // that this getter skips that step.
    EXPECT_EQ(serviceListings(), 0);
}

TEST_F(CatalogURLs, EveryCallTakesTheTimeAndAsksTheNetworkAfresh)
{
    OvaneClientPreferences preferences;
    preferences.setVrqPreferences(QVariantMap{{"vrq_url", kServer}});
    // One builder serves both calls; with a new one for each, a value kept inside it would go
    // unnoticed.
    const OvaneURLBuilder builder(preferences, "jdoe");

    const QString first = builder.getOvaneURL();
    // 14 hours 58 minutes in milliseconds, 53,880,000: from 09:05:30 this passes midnight to
    // 00:03:30, so day, hour and minute all change at once.
    clock.advance((14 * 60 + 58) * 60 * 1000); // Wednesday, 00:03
    setWiredConnection(false);
    const QString second = builder.getOvaneURL();

    // The closing & makes sure that the service name ends there and is not just the start of a
    // longer value.
    EXPECT_TRUE(first.contains("&day=tue&clientHour=09&clientMinute=05&networkRequirements=Ethernet&"))
        << first.toStdString();
    EXPECT_TRUE(second.contains("&day=wed&clientHour=00&clientMinute=03&networkRequirements=Unknown&"))
        << second.toStdString();
    // One listing for each call; an answer remembered from the first would leave the count at 1.
    EXPECT_EQ(serviceListings(), 2);
}
