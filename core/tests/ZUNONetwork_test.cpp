/*
 * Checks address validation, range and comparison rules against tables of inputs and expected
 * results, then MAC address lookup and the switch for invalid certificates. The lookup is tested
 * first with a fixed list of interfaces and then with those of the running system. Two pieces of
 * state outlive a single call, the installed interface source and the certificate switch, and the
 * tests that change them put them back.
 */
#include "core/NSURLRequestWithIgnoreSSL.h"
#include "core/ZUNONetworkConfiguration.h"
#include "core/ZUNOValidateIP.h"
#include "platform/NetworkInterfaces.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::platform::NetworkInterfaceInfo;
using zuno::platform::NetworkInterfaceSource;

TEST(ZUNOValidateIP, IsValid)
{
    // Four numbers from 0 to 255 are needed, and a port may follow the fourth one only. A colon
    // with no number after it makes the address invalid, as does a colon after an earlier octet.
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"192.168.1.10", true},      {"192.168.1.10:8443", true},
        {"0.0.0.0", true},           {"255.255.255.255", true},
        {" 10.+1.2.3", true}, // the number scan allows both
        {"192.168.1", false},        {"192.168.1.256", false},
        {"192.168.1.-1", false},     {"192.168:80.1.1", false},
        {"192.168.1.10:", false},    {"192.168.1.10:x", false},
        {"192.168.1.300:22", false}, {"1.2.3.4.5", false},
        {"a.b.c.d", false},          {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOValidateIP::isValid(QString::fromLatin1(c.address)), c.valid) << c.address;
    // A null string is tried apart from the empty one in the table.
    EXPECT_FALSE(ZUNOValidateIP::isValid(QString()));
}

TEST(ZUNOValidateIP, RangesAndInclusion)
{
    const struct {
        const char *start, *end;
        bool valid;
    } ranges[] = {
        {"10.1.2.1", "10.1.2.20", true},    {"10.1.2.1", "10.1.2.1", true},
        {"10.1.1.200", "10.1.2.10", true},  {"10.1.2.1", "10.2.0.1", false},
        {"10.1.2.9", "10.1.2.1", false},    {"10.1.3.1", "10.1.2.255", false},
        {"10.1.2.1:22", "10.1.2.9", false}, {"10.1.2.1", "10.1.2.256", false},
    };
    for (const auto &r : ranges)
        EXPECT_EQ(
            ZUNOValidateIP::isValidIpRangeFrom(QString::fromLatin1(r.start), QString::fromLatin1(r.end)),
            r.valid)
            << r.start << "-" << r.end;

    const struct {
        const char *address, *start, *end;
        bool included;
    } inclusion[] = {
        {"10.1.2.5", "10.1.2.1", "10.1.2.20", true},
        {"10.1.2.5:22", "10.1.2.1", "10.1.2.20", true},
        {"10.1.2.5", "10.1.0.0", "10.1.255.255", true},
        {"10.1.2.5", "10.1.3.1", "10.1.3.20", false},
        {"10.1.2.1", "10.1.2.1", "10.1.2.20", true},
        {"10.1.2.20", "10.1.2.1", "10.1.2.20", true},
        {"10.1.2.21", "10.1.2.1", "10.1.2.20", false},
        // Across a third-octet boundary the range runs in address order.
        {"10.1.1.200", "10.1.1.5", "10.1.2.10", true},
        {"10.1.1.4", "10.1.1.5", "10.1.2.10", false},
        {"10.1.2.100", "10.1.1.200", "10.1.2.10", false},
        {"10.1.2.5", "10.1.1.200", "10.1.2.10", true},
        {"10.1.2.5", "10.1.2.9", "10.1.2.1", false}, // not a valid range
        {"10.1.2", "10.1.2.1", "10.1.2.9", false},
    };
    for (const auto &c : inclusion)
        EXPECT_EQ(ZUNOValidateIP::isIpAddress(QString::fromLatin1(c.address), QString::fromLatin1(c.start),
                                              QString::fromLatin1(c.end)),
                  c.included)
            << c.address << " in " << c.start << "-" << c.end;
}

TEST(ZUNOValidateIP, Compare)
{
    // Runs of digits compare as numbers, so 1.10 comes after 1.9. When one text is the start of
    // the other, the longer is greater, which puts 1.2 before 1.2.0. A leading zero still counts
    // as a difference: 01 comes after 1.
    const struct {
        const char *first, *second;
        int result;
    } cases[] = {
        {"1.10", "1.9", 1}, {"1.9", "1.10", -1},   {"1.2", "1.2.0", -1},   {"1.2.0", "1.2", 1},
        {"01", "1", 1},     {"1.2.3", "1.2.3", 0}, {"1.2.a", "1.2.b", -1}, {"10.8", "10.10", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZUNOValidateIP::compare(QString::fromLatin1(c.first), QString::fromLatin1(c.second)),
                  c.result)
            << c.first << " vs " << c.second;
}

namespace {

// Serves a fixed list for as long as it lives. The destructor installs nullptr and not the
// previous source, so two of these should not overlap.
class FixedInterfaces : public NetworkInterfaceSource {
public:
    // The list is moved into the member before install runs, so the source is ready when it
    // becomes visible.
    explicit FixedInterfaces(QList<NetworkInterfaceInfo> list) : m_list(std::move(list)) { install(this); }
    ~FixedInterfaces() override { install(nullptr); }
    QList<NetworkInterfaceInfo> interfaces() const override { return m_list; }

private:
    QList<NetworkInterfaceInfo> m_list;
};

// Sets just the name and the hardware address; the other fields keep their defaults.
NetworkInterfaceInfo interface(const char *name, const char *hardwareAddress)
{
    NetworkInterfaceInfo info;
    info.name = QString::fromLatin1(name);
    info.hardwareAddress = QString::fromLatin1(hardwareAddress);
    return info;
}

} // namespace

TEST(ZUNONetworkConfiguration, MacAddressesByInterfaceName)
{
    // The fixed source is destroyed when the lambda returns, before the first lookup, so the
    // results below can come only from what the constructor took.
    ZUNONetworkConfiguration configuration = [] {
        const FixedInterfaces source({interface("lo", ""), interface("enp0s3", "08:00:27:ab:cd:ef"),
                                      interface("", "02:00:00:00:00:01")});
        return ZUNONetworkConfiguration();
    }();
    // The interfaces were taken when the object was made.
    const QMap<QString, QString> expected{{"lo", ""}, {"enp0s3", "08:00:27:ab:cd:ef"}};
    // The interface without a name is dropped, while lo stays in the map with an empty address.
    EXPECT_EQ(configuration.getMacAddresses(false), expected);
    const QMap<QString, QString> withoutColons{{"lo", ""}, {"enp0s3", "080027abcdef"}};
    // Removing the colons leaves twelve digits and does not disturb the empty address.
    EXPECT_EQ(configuration.getMacAddresses(true), withoutColons);
}

TEST(ZUNONetworkConfiguration, ListsTheSystemInterfaces)
{
    // No fixed source is installed here, so the names and addresses depend on the machine; the
    // test relies on the loopback being called lo.
    const ZUNONetworkConfiguration configuration;
    const QMap<QString, QString> addresses = configuration.getMacAddresses(true);
    // Needed before the next check, because value() also gives an empty text for a key that is not
    // there.
    ASSERT_TRUE(addresses.contains("lo"));
    EXPECT_EQ(addresses.value("lo"), "");
    static const QRegularExpression twelveHex(QStringLiteral("^[0-9a-f]{12}$"));
    for (const NetworkInterfaceInfo &info : configuration.networkInterfaces()) {
        // Interfaces of other kinds, or without an address, need not have twelve hex digits and
        // are passed over.
        if (info.isEthernet && !info.hardwareAddress.isEmpty()) {
            EXPECT_TRUE(twelveHex.match(addresses.value(info.name)).hasMatch()) << info.name.toStdString();
        }
    }
}

TEST(NSURLRequestWithIgnoreSSL, OneSwitchForTheWholeProcessOffAtStart)
{
    // Holds only if nothing earlier in this process has turned the switch on.
    EXPECT_FALSE(NSURLRequestWithIgnoreSSL::allowInvalidCert());
    EXPECT_FALSE(NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost("vrq.example"));
    NSURLRequestWithIgnoreSSL::setAllowInvalidCert(true);
    EXPECT_TRUE(NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost("vrq.example"));
    // Once the switch is on the host makes no difference: even a null one is accepted.
    EXPECT_TRUE(NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(QString()));
    // The setting would otherwise stay on for tests that run later in the same process.
    NSURLRequestWithIgnoreSSL::setAllowInvalidCert(false);
    EXPECT_FALSE(NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost("vrq.example"));
}
