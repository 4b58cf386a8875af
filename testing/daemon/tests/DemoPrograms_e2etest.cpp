#include "testing/ChildLines.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::testing;

namespace {

// The demonstration: the daemon's stand-in, an agent's and the catalog's client, each a
// process of its own on a private bus.
class DemoProgramsTest : public PrivateBusTest {
protected:
    ScopedTempRoot root;
};

} // namespace

TEST_F(DemoProgramsTest, PolicyRunShowsEachResponseInOrder)
{
    ChildLines daemon(ZUNO_DAEMON_SIMULATOR, {"--quiet"});
    ASSERT_TRUE(daemon.nextLine().startsWith("READY :"));
    ChildLines agent(ZUNO_FAKE_AGENT, {"--chunk-delay", "20"});
    ASSERT_EQ(agent.nextLine(), "READY");

    ChildLines client(ZUNO_DEMO_CLIENT, {"--policy", "12", "--timeout", "20"});
    QStringList lines;
    for (QString line = client.nextLine(std::chrono::seconds(20)); !line.isNull();
         line = client.nextLine(std::chrono::seconds(20)))
        lines << line;
    EXPECT_EQ(client.waitForExit(), 0);
    const QStringList expected = {
        "Asking the daemon to run policy 12",
        "policy 12 TriggerPolicy: MessageReceived",
        "policy 12 TriggerPolicy: Started (ProcessId 4242)",
        "policy 12 TriggerPolicy: OutputData \"Executing Policy Install Some Pkg...\\n[STEP 1 of "
        "3]\\nChecking for pol\"",
        "policy 12 TriggerPolicy: OutputData \"icy ID 12...\\n[STEP 2 of 3]\\nDownloading "
        "http://127.0.0.1/Some%20Pkg.pkg...\\n\"",
        "policy 12 TriggerPolicy: OutputData \"Installing Some Pkg.pkg...\\nSuccessfully installed Some "
        "Pkg.pkg.\\n[STEP 3 of 3]\\n\"",
        "policy 12 TriggerPolicy: OutputData \"Submitting log to http://127.0.0.1/\\n\"",
        "policy 12 TriggerPolicy: Finished",
    };
    EXPECT_EQ(lines, expected);
}
