#include "agent/ZBDefaultsWrapper.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/PropertyList.h"
#include "testing/FakeTool.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;

namespace {

const QString kClientPreferences = QStringLiteral("/Library/Preferences/com.zunosoftware.zuno.plist");

class DefaultsWrapper : public testkit::AgentTest {
protected:
    ZBDefaultsWrapper defaults;
};

} // namespace

TEST(ZBDefaultsWrapper, StripPlistExtension)
{
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {
        {"/Library/Preferences/com.zunosoftware.zuno.plist", "/Library/Preferences/com.zunosoftware.zuno"},
        {"/Library/Preferences/com.zunosoftware.zuno.PLIST", "/Library/Preferences/com.zunosoftware.zuno"},
        {" \t/a/b.plist  ", "/a/b"},
        {"/Library/Preferences/com.zunosoftware.zuno", "/Library/Preferences/com.zunosoftware.zuno"},
        {" /a/plist ", "/a/plist"},
        {"/a/b.plist.plist", "/a/b.plist"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZBDefaultsWrapper::stripPlistExtension(c.path), c.expected) << c.path;
}

TEST_F(DefaultsWrapper, ReadsValuesAsTheToolPrintsThem)
{
    root.writeFile("etc/zuno/com.zunosoftware.zuno.plist",
                   "<plist version=\"1.0\"><dict>"
                   "<key>text</key><string> padded\n</string>"
                   "<key>yes</key><true/><key>no</key><false/>"
                   "<key>count</key><integer>-42</integer><key>ratio</key><real>1.5</real>"
                   "<key>list</key><array><string>a</string></array>"
                   "</dict></plist>");
    const struct {
        const char *key;
        const char *expected;
        bool boolean;
    } cases[] = {
        {"text", "padded", false}, {"yes", "1", true},  {"no", "0", false},     {"count", "-42", true},
        {"ratio", "1.5", true},    {"list", "", false}, {"missing", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.readStringDefault(c.key, kClientPreferences), c.expected);
        EXPECT_EQ(defaults.readBooleanDefault(c.key, kClientPreferences), c.boolean);
    }
    EXPECT_EQ(defaults.readStringDefault("text", "/Library/Preferences/missing.plist"), "");
}

TEST_F(DefaultsWrapper, WritesKeepOtherKeys)
{
    root.writeFile(
        "etc/zuno/com.zunosoftware.zuno.plist",
        "<plist version=\"1.0\"><dict><key>jss_url</key><string>https://vrq/</string></dict></plist>");
    defaults.writeStringValue("debug", "global_log_level", kClientPreferences);
    defaults.writeBooleanValue(true, "allowInvalidCertificate", "/Library/Preferences/com.zunosoftware.zuno");
    defaults.writeStringValues({{"a", "1"}, {"b", "2"}}, kClientPreferences);
    defaults.deleteDefaultForKey("a", kClientPreferences);
    EXPECT_EQ(platform::readPropertyList(root.path() + "/etc/zuno/com.zunosoftware.zuno.plist").toMap(),
              QVariantMap({{"jss_url", "https://vrq/"},
                           {"global_log_level", "debug"},
                           {"allowInvalidCertificate", true},
                           {"b", "2"}}));

    // A path outside the preference folders is a property-list file of its own.
    const QString own = root.makePath("custom/settings");
    defaults.writeStringValue("value", "key", own + ".plist");
    EXPECT_EQ(defaults.readStringDefault("key", own), "value");
    EXPECT_EQ(platform::readPropertyList(own + ".plist").toMap(), QVariantMap({{"key", "value"}}));
}

// Run elevated (root acting for another user), the current user's preference folder is the one
// in that user's home, from the user database, as the preference store takes it: below the
// folder HOME names lies a file of its own.
TEST_F(DefaultsWrapper, ElevatedTheHomeFolderIsTheUsersNotHOME)
{
    ZUNO_SKIP_UNLESS_ROOT("acting for another user");
    const QString chosenHome = root.makePath("chosen-home");
    root.writeFile("chosen-home/Library/Preferences/com.example.elevated.plist",
                   "<plist version=\"1.0\"><dict><key>key</key><string>the file's</string></dict></plist>");
    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [&] {
        qputenv("HOME", QFile::encodeName(chosenHome));
        const QString value = ZBDefaultsWrapper().readStringDefault(
            "key", chosenHome + "/Library/Preferences/com.example.elevated");
        return value == "the file's" ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(DefaultsWrapper, WriteDefaultRunsItsList)
{
    const zuno::testing::FakeTool tool(root.path() + "/tools", "defaults");
    defaults.writeDefault({tool.path(), "write", "com.example", "key", "it's"});
    EXPECT_EQ(tool.recordedArguments(), QStringList({"write", "com.example", "key", "it's"}));
}
