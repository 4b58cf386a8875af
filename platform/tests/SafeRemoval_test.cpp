#include "platform/PathMap.h"
#include "platform/SafeRemoval.h"
#include "testing/QtPrinters.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

namespace zuno::platform {
namespace {

TEST(SafeRemoval, refusesSystemPlacesAndAllowsTheRest)
{
    const testing::ScopedTempRoot root;
    const QString support = mapPath(QStringLiteral("/Library/Application Support/ZUNO"));
    const std::pair<QString, bool> cases[] = {
        {"/", false},
        {"/usr/bin/ssh", false},
        {"/usr/sbin/sshd", false},
        {"/usr/local", false},
        {"/usr/local/bin/chess", true},
        {"/usr/local/zuno/bin/zunoAgent", false},
        {"/bin/sleep", false},
        {"/sbin/init", false},
        {"/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", false},
        {"/lib64/ld-linux-x86-64.so.2", false},
        {"/etc/passwd", false},
        {"/boot/vmlinuz", false},
        {"/proc/1/exe", false},
        {"/sys/kernel", false},
        {"/dev/null", false},
        {"/run/user/1000/app", false},
        {"/var/lib/flatpak/app/x", false},
        {"/snap/chess/1/bin/chess", false},
        {support + "/.blacklist.xml", false},
        {"/opt/Games/Chess.app", true},
        {"/home/u/bin/solitaire", true},
        {"/var/tmp/chess", true},
        {"/usrx/chess", true},
        {"/opt/../usr/bin/ssh", false},
        {"/opt//chess", false},
        {"opt/chess", false},
    };
    for (const auto &[path, allowed] : cases) {
        const QString reason = SafeRemoval::refusalReason(path);
        EXPECT_EQ(reason.isNull(), allowed) << path.toStdString() << ": " << reason.toStdString();
    }
}

TEST(SafeRemoval, aPolicyCanDenyPlacesOfItsOwn)
{
    const SafeRemoval::Policy policy{{"/tmp/t/sys"}, {"/tmp/t/sys/ok"}, {"/tmp/t/sys/ok/agent"}};
    EXPECT_FALSE(SafeRemoval::refusalReason("/tmp/t/sys/x", policy).isNull());
    EXPECT_TRUE(SafeRemoval::refusalReason("/tmp/t/sys/ok/x", policy).isNull());
    EXPECT_FALSE(SafeRemoval::refusalReason("/tmp/t/sys/ok/agent/x", policy).isNull());
    EXPECT_TRUE(SafeRemoval::refusalReason("/usr/bin/ssh", policy).isNull());
}

} // namespace
} // namespace zuno::platform
