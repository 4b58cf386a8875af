/*
 * Checks how mapPath turns Mac library paths into Linux ones below an optional root, and how
 * mapPathForHome does so for a home folder given by name. The tables pair an input with the full
 * path expected. The process environment is the state these tests share: the mapping follows
 * ZUNO_ROOT and the XDG variables as they stand at the call, so the tests that unset them save the
 * earlier values first and put back those that were not empty.
 */
#include "platform/PathMap.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(PathMap, MapsEachPrefixBelowTheRoot)
{
    zuno::testing::ScopedTempRoot root;
    const QString r = root.path();
    // The home path is absolute and is nested whole below the root: with /home/alice,
    // ~/Library/Caches becomes /home/alice/.cache/zuno under r.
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
        {"/Library/Keychains/System.keychain", r + "/var/lib/zuno/keychains/System.keychain"},
        {"/Library/PrivilegedHelperTools/com.example.helper",
         r + "/usr/local/lib/zuno/PrivilegedHelperTools/com.example.helper"},
        {"/private/var/log/zuno.log", r + "/var/log/zuno.log"},
        {"/private/var/run/zuno", r + "/run/zuno"},
        {"/private/tmp/x", r + "/tmp/x"},
        {"/private/etc/zuno.conf", r + "/etc/zuno.conf"},
        {"~/Library/Preferences/com.zunosoftware.ovane.plist",
         r + home + "/.config/zuno/com.zunosoftware.ovane.plist"},
        {"~/Library/Logs/ZUNO/ZUNODebug.log", r + home + "/.local/state/zuno/ZUNO/ZUNODebug.log"},
        {"~/Library/Caches", r + home + "/.cache/zuno"},
        {"~/Library/Keychains/login.keychain", r + home + "/.local/share/zuno/keychains/login.keychain"},
        {"~/Library/Application Support/ZUNO/Ovane/Plug-ins", r + home + "/.local/share/zuno/Ovane/Plug-ins"},
        {"~/.ssh/known_hosts", r + home + "/.ssh/known_hosts"},
        // Not a mapped prefix: only whole path components match.
        {"/Library/PreferencesX/a", "/Library/PreferencesX/a"},
        {"/usr/bin/env", "/usr/bin/env"},
    };
    // The last two inputs come back as they are, without even the root in front. The user's log
    // keeps its ZUNO folder below .local/state/zuno, while the system's /Library/Logs/ZUNO becomes
    // /var/log/zuno as a whole.
    for (const auto &c : cases)
        EXPECT_EQ(mapPath(QString::fromUtf8(c.mac)), c.expected) << c.mac;
}

TEST(PathMap, WithoutRootMapsToTheSystemPlaces)
{
    // qgetenv gives an empty array for an unset variable too, so the isEmpty check at the end
    // keeps an unset one from coming back as set but empty.
    const QByteArray saved = qgetenv("ZUNO_ROOT");
    qunsetenv("ZUNO_ROOT");
    EXPECT_EQ(mapPath("/Library/Logs/ZUNO"), "/var/log/zuno");
    EXPECT_EQ(mapPathForHome("~/Library/Preferences/a.plist", "/home/alice"),
              "/home/alice/.config/zuno/a.plist");
    EXPECT_EQ(rootPrefix(), QString());
    if (!saved.isEmpty())
        qputenv("ZUNO_ROOT", saved);
}

TEST(PathMap, RootLosesTrailingSlashes)
{
    zuno::testing::ScopedTempRoot root;
    // Mapped paths bring a leading slash of their own, so slashes left on the root would pile up
    // in the middle of each result.
    qputenv("ZUNO_ROOT", (root.path() + "//").toLocal8Bit());
    EXPECT_EQ(rootPrefix(), root.path());
}

// The user's folders follow the XDG base folders this process is given; another user's home
// folder keeps the defaults, and a relative value counts as none.
TEST(PathMap, TheUsersFoldersFollowTheXdgBaseFolders)
{
    zuno::testing::ScopedTempRoot root;
    const QString r = root.path();
    const QString home = QDir::homePath();
    // The order matters: saved is filled in step with it, and the last loop pairs the two by
    // index.
    const char *const variables[] = {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"};
    QList<QByteArray> saved;
    for (const char *variable : variables) {
        saved << qgetenv(variable);
        // All four go before the first case, so that a value from the tester's own session cannot
        // move a path.
        qunsetenv(variable);
    }
    const struct {
        const char *variable;
        QByteArray value;
        const char *mac;
        QString expected;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/cfg", "~/Library/Preferences/a.plist", r + "/cfg/zuno/a.plist"},
        {"XDG_STATE_HOME", "/state/", "~/Library/Logs/ZUNO/x.log", r + "/state/zuno/ZUNO/x.log"},
        {"XDG_CACHE_HOME", "/c", "~/Library/Caches", r + "/c/zuno"},
        {"XDG_DATA_HOME", "/data", "~/Library/Keychains/login.keychain",
         r + "/data/zuno/keychains/login.keychain"},
        {"XDG_CONFIG_HOME", "relative/cfg", "~/Library/Preferences/a.plist",
         r + home + "/.config/zuno/a.plist"},
        {"XDG_CONFIG_HOME", "", "~/Library/Preferences/a.plist", r + home + "/.config/zuno/a.plist"},
        // A system folder never follows them.
        {"XDG_CONFIG_HOME", "/cfg", "/Library/Preferences/a.plist", r + "/etc/zuno/a.plist"},
    };
    // Each case sets one variable and unsets it after its check, so nothing carries over to the
    // next. An absolute value still lands below the root, and the slash that ends "/state/" is not
    // doubled in the result.
    for (const auto &c : cases) {
        qputenv(c.variable, c.value);
        EXPECT_EQ(mapPath(c.mac), c.expected) << c.variable << "=" << c.value.toStdString() << " " << c.mac;
        qunsetenv(c.variable);
    }
    qputenv("XDG_CONFIG_HOME", "/cfg");
    // For the same input and variable mapPath gives /cfg/zuno/a.plist below the root, as the first
    // case shows; only the home folder named here makes the difference.
    EXPECT_EQ(mapPathForHome("~/Library/Preferences/a.plist", "/home/alice"),
              r + "/home/alice/.config/zuno/a.plist");
    qunsetenv("XDG_CONFIG_HOME");
    // The bound is the number of names in variables and has to change with it.
    for (int i = 0; i < 4; ++i) {
        if (!saved[i].isEmpty())
            qputenv(variables[i], saved[i]);
    }
}
