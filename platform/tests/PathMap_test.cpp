#include "platform/PathMap.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(PathMap, MapsEachPrefixBelowTheRoot)
{
    zuno::testing::ScopedTempRoot root;
    const QString r = root.path();
    const QString home = QDir::homePath();
    const struct {
        const char *mac;
        QString expected;
    } cases[] = {
        {"/Library/Preferences/com.zunosoftware.zuno.plist", r + "/etc/zuno/com.zunosoftware.zuno.plist"},
        {"/Library/Application Support/ZUNO/run", r + "/var/lib/zuno/run"},
        {"/Library/LaunchAgents/com.zunosoftware.zunohelper.plist",
         r + "/etc/zuno/LaunchAgents/com.zunosoftware.zunohelper.plist"},
        {"/Library/Logs/ZUNO/ZUNOApplications.log", r + "/var/log/zuno/ZUNOApplications.log"},
        {"/Library/PrivilegedHelperTools/com.example.helper",
         r + "/usr/local/lib/zuno/PrivilegedHelperTools/com.example.helper"},
        {"/private/var/log/zuno.log", r + "/var/log/zuno.log"},
        {"/private/var/run/zuno", r + "/run/zuno"},
        {"/private/tmp/x", r + "/tmp/x"},
        {"/private/etc/zuno.conf", r + "/etc/zuno.conf"},
        {"~/Library/Preferences/com.zunosoftware.ovane.plist",
         r + home + "/.config/com.zunosoftware.ovane.plist"},
        {"~/Library/Logs/ZUNO/ZUNODebug.log", r + home + "/.local/state/ZUNO/ZUNODebug.log"},
        {"~/Library/Caches", r + home + "/.cache"},
        {"~/Library/Application Support/ZUNO/Ovane/Plug-ins", r + home + "/.local/share/zuno/Ovane/Plug-ins"},
        {"~/.ssh/known_hosts", r + home + "/.ssh/known_hosts"},
        // Not a mapped prefix: only whole path components match.
        {"/Library/PreferencesX/a", "/Library/PreferencesX/a"},
        {"/usr/bin/env", "/usr/bin/env"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mapPath(QString::fromUtf8(c.mac)), c.expected) << c.mac;
}

TEST(PathMap, WithoutRootMapsToTheSystemPlaces)
{
    const QByteArray saved = qgetenv("ZUNO_ROOT");
    qunsetenv("ZUNO_ROOT");
    EXPECT_EQ(mapPath("/Library/Logs/ZUNO"), "/var/log/zuno");
    EXPECT_EQ(mapPathForHome("~/Library/Preferences/a.plist", "/home/alice"), "/home/alice/.config/a.plist");
    EXPECT_EQ(rootPrefix(), QString());
    if (!saved.isEmpty())
        qputenv("ZUNO_ROOT", saved);
}

TEST(PathMap, RootLosesTrailingSlashes)
{
    zuno::testing::ScopedTempRoot root;
    qputenv("ZUNO_ROOT", (root.path() + "//").toLocal8Bit());
    EXPECT_EQ(rootPrefix(), root.path());
}
