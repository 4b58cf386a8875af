#include "platform/HostNames.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(HostNames, TheFirstAddressOrNone)
{
    struct Case {
        QString host;
        QString expected; // null: none
    };
    // Only numeric forms and a name of the hosts file: no test asks the network.
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("::1"), QStringLiteral("::1")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        const QString address = firstAddress(c.host);
        EXPECT_EQ(address.isNull(), c.expected.isNull()) << c.host.toStdString();
        EXPECT_EQ(address, c.expected) << c.host.toStdString();
    }
}
