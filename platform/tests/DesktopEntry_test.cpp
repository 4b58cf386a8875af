// The quoting of the desktop entries the platform layer writes.
#include "platform/linux/DesktopEntry.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(DesktopEntry, TheProgramIsQuotedAsDesktopEntriesWantIt)
{
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {"/usr/bin/ovane", "/usr/bin/ovane %u"},
        {"/opt/my apps/Ovane", "\"/opt/my apps/Ovane\" %u"},
        {"/opt/a$b`c\"d\\e/Ovane", "\"/opt/a\\$b\\`c\\\"d\\\\e/Ovane\" %u"},
        {"/opt/100%/Ovane", "/opt/100%%/Ovane %u"},
    };
    for (const auto &each : cases)
        EXPECT_EQ(DesktopEntry::execLine(each.program), each.exec) << each.program.toStdString();
}
