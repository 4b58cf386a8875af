#include "platform/Buses.h"

#include <gtest/gtest.h>

using zuno::platform::sessionBusEnvironmentFor;

namespace {

// Sets the session bus variable (unset for a null value) for one test and puts it back.
class SessionBusVariable {
public:
    explicit SessionBusVariable(const QByteArray &value)
        : m_saved(qgetenv(kName)), m_wasSet(qEnvironmentVariableIsSet(kName))
    {
        value.isNull() ? qunsetenv(kName) : qputenv(kName, value);
    }
    ~SessionBusVariable() { m_wasSet ? qputenv(kName, m_saved) : qunsetenv(kName); }

private:
    static constexpr const char *kName = "DBUS_SESSION_BUS_ADDRESS";
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

TEST(Buses, SessionEnvironmentForAnotherUser)
{
    {
        const SessionBusVariable given("unix:path=/tmp/given/bus");
        EXPECT_EQ(sessionBusEnvironmentFor("root"),
                  QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/given/bus"});
    }
    const SessionBusVariable none{QByteArray()};
    EXPECT_EQ(sessionBusEnvironmentFor("root"),
              QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus"});
    EXPECT_EQ(sessionBusEnvironmentFor("no-such-user-of-zuno"), QStringList());
}
