#include "platform/ConsoleUser.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "platform/ZUNOException.h"
#include "support/OperatingSystemVersionNotFound.h"
#include "support/ZUNOOperatingSystem.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/FakeTool.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::support;
using zuno::testing::FakeTool;

TEST(ZUNOOperatingSystem, ParsesVersionTexts)
{
    const struct {
        QString text;
        qint64 major, minor, point;
        QString normal;
    } cases[] = {
        {"10.9", 10, 9, 0, "10.9.0"},
        {"10", 10, 0, 0, "10.0.0"},
        {"10.9.5.1", 10, 9, 5, "10.9.5"},
        {"10.x.1", 10, 0, 1, "10.0.1"},
        {"", 0, 0, 0, "0.0.0"},
        {"abc", 0, 0, 0, "0.0.0"},
        {" 10 . 9 ", 10, 9, 0, "10.9.0"},
        {"-.-3", 0, -3, 0, "0.-3.0"},
        {"10.09", 10, 9, 0, "10.9.0"},
        {"99999999999999999999.1", std::numeric_limits<qint64>::max(), 1, 0, "9223372036854775807.1.0"},
    };
    for (const auto &c : cases) {
        const ZUNOOperatingSystem os(c.text);
        EXPECT_EQ(os.majorVersion(), c.major) << c.text.toStdString();
        EXPECT_EQ(os.minorVersion(), c.minor) << c.text.toStdString();
        EXPECT_EQ(os.pointVersion(), c.point) << c.text.toStdString();
        EXPECT_EQ(os.versionString(), c.normal) << c.text.toStdString();
    }
}

TEST(ZUNOOperatingSystem, OrdersByNumbers)
{
    const struct {
        QString a, b;
        bool less, lessOrEqual, greater, greaterOrEqual, equal;
    } cases[] = {
        {"10.10", "10.8", false, false, true, true, false},
        {"10.7.5", "10.7", false, false, true, true, false},
        {"10.6.8", "10.7", true, true, false, false, false},
        {"10.9", "10.9.0", false, true, false, true, true},
        {"11", "10.15.7", false, false, true, true, false},
        {"-1", "0", true, true, false, false, false},
    };
    for (const auto &c : cases) {
        const ZUNOOperatingSystem a(c.a);
        const std::string name = c.a.toStdString() + " vs " + c.b.toStdString();
        EXPECT_EQ(a.isLessThanVersionString(c.b), c.less) << name;
        EXPECT_EQ(a.isLessThanOrEqualToVersionString(c.b), c.lessOrEqual) << name;
        EXPECT_EQ(a.isGreaterThanVersionString(c.b), c.greater) << name;
        EXPECT_EQ(a.isGreaterThanOrEqualToVersionString(c.b), c.greaterOrEqual) << name;
        EXPECT_EQ(a.isEqualToOsString(c.b), c.equal) << name;
        EXPECT_EQ(a.isEqualToZUNOOperatingSystem(ZUNOOperatingSystem(c.b)), c.equal) << name;
    }
}

TEST(ZUNOOperatingSystem, EqualityComparesTheTextAfterASetter)
{
    ZUNOOperatingSystem changed("10.9");
    changed.setMinorVersion(10);
    const ZUNOOperatingSystem other("10.10");
    EXPECT_FALSE(changed.isEqualToZUNOOperatingSystem(other));
    EXPECT_TRUE(changed.isEqualToOsString("10.9"));
    EXPECT_FALSE(changed.isLessThan(other));
    EXPECT_TRUE(changed.isGreaterThan(other)); // not less-or-equal, as the texts differ
    changed.parseVersionString();              // reads the old text again
    EXPECT_EQ(changed.minorVersion(), 9);
}

TEST(ZUNOOperatingSystem, MatchesWildcardPatterns)
{
    const struct {
        QString version, pattern;
        bool matches;
    } cases[] = {
        {"10.9.5", "10.9", true},         {"10.9.5", "10.9.x", true},  {"10.9.0", "10.9", true},
        {"10.10.2", "10.x", true},        {"10.10.2", "10.x.x", true}, {"10.9.5", "10.9.5", true},
        {"10.9.5", "10.9.5.1", true},     {"10.9.4", "10.9.5", false}, {"10.9.5", "10.x.5", false},
        {"10.0.5", "10.x.5", false},      {"10.9.5", "10", false},     {"10.9.5", "x", false},
        {"10.9.5", "x.x.x", false},       {"10.9.5", "", false},       {"10.9.5", "10.09", false},
        {"10.9.5", " 10 . 9 . x ", true}, {"10.8.5", "10.9", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZUNOOperatingSystem(c.version).matchesVersionString(c.pattern, "x"), c.matches)
            << c.version.toStdString() << " ~ '" << c.pattern.toStdString() << "'";
    }
    EXPECT_EQ(ZUNOOperatingSystem::versionStringPartsFromWildCardString("10.x.5", "x"),
              QStringList({"x", "x", "x"}));
    EXPECT_EQ(ZUNOOperatingSystem::versionStringPartsFromWildCardString("10.9", "x"),
              QStringList({"10", "9", "x"}));
    EXPECT_EQ(ZUNOOperatingSystem::versionStringPartsFromWildCardString("1.2.3.4", "x"),
              QStringList({"1", "2", "3", "4"}));
}

namespace {

const QByteArray kSwVersOutput = "ProductName:\tMac OS X\nProductVersion:\t10.9.5\nBuildVersion:\t13F1112\n";

class SystemInformation : public zuno::testing::TempRootTest {
protected:
    void SetUp() override { ZUNOSystemInformation::resetStaticVariables(); }
    void TearDown() override
    {
        zuno::platform::overrideTool("/usr/bin/sw_vers", QString());
        ZUNOSystemInformation::resetStaticVariables();
    }
    FakeTool fakeSwVers(const QByteArray &output)
    {
        FakeTool tool(root.path() + "/bin" + QString::number(++m_tools), "sw_vers", output);
        zuno::platform::overrideTool("/usr/bin/sw_vers", tool.path());
        return tool;
    }

private:
    int m_tools = 0;
};

} // namespace

TEST_F(SystemInformation, ReadsTheCurrentSystemOnceAndSharesIt)
{
    const FakeTool tool = fakeSwVers(kSwVersOutput);
    const auto os = ZUNOSystemInformation::systemInformation().currentOperatingSystem();
    EXPECT_EQ(os->versionString(), "10.9.5");
    EXPECT_EQ(os->productName(), "Mac OS X");
    EXPECT_EQ(os->buildVersion(), "13F1112");
    EXPECT_TRUE(tool.recordedArguments().isEmpty());

    EXPECT_EQ(ZUNOSystemInformation().currentOperatingSystem(), os);
    EXPECT_EQ(tool.runCount(), 1);

    ZUNOSystemInformation::resetStaticVariables();
    const auto rebuilt = ZUNOSystemInformation().currentOperatingSystem();
    EXPECT_NE(rebuilt, os);
    EXPECT_EQ(tool.runCount(), 2);
}

TEST_F(SystemInformation, AMissingFieldThrowsAndLeavesTheCacheEmpty)
{
    const struct {
        QByteArray output;
        QString name, reason;
    } cases[] = {
        {"ProductName:\tMac OS X\nBuildVersion:\t13F1112\n", "Operating System Version Not Found",
         "Operating System Version was not found"},
        {"ProductVersion:\t10.9.5\nBuildVersion:\t13F1112\n", "Product Name Not Found",
         "Operating System Product Name was not found"},
        {"ProductName:\tMac OS X\nProductVersion:\t10.9.5\n", "Build Version Not Found",
         "Operating System Build version was not found"},
        {"ProductName:\tMac OS X\nProductVersion\nProductVersion:\t10.9\nBuildVersion:\tB\n",
         "Operating System Version Not Found", "Operating System Version was not found"},
    };
    for (const auto &c : cases) {
        fakeSwVers(c.output);
        try {
            ZUNOSystemInformation().currentOperatingSystem();
            ADD_FAILURE() << "no exception for " << c.output.toStdString();
        } catch (const OperatingSystemVersionNotFound &e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    const FakeTool fixed = fakeSwVers(kSwVersOutput);
    EXPECT_EQ(ZUNOSystemInformation().currentOperatingSystem()->versionString(), "10.9.5");
    EXPECT_EQ(fixed.runCount(), 1);
}

TEST_F(SystemInformation, FieldsAreReadFromTheFirstMatchingLine)
{
    const ZUNOSystemInformation info;
    const QString output = "  ProductVersion:\t 10.10.5 \r\nProductVersion: 11\r\nProductName: A: B\n";
    EXPECT_EQ(info.getVersionStringFromString(output), "10.10.5");
    EXPECT_EQ(info.getProductNameFromString(output), "A");
}

// A tool that cannot start throws, saying why: a missing one is not installed, a file that
// cannot be run is not accessible.
TEST_F(SystemInformation, AToolThatCannotStartThrowsWithTheReason)
{
    const struct {
        const char *what;
        QString path;
        QString reason;
    } cases[] = {
        {"missing", root.path() + "/missing/sw_vers", "The program is not installed: /usr/bin/sw_vers"},
        {"not executable", root.writeFile("plain/sw_vers", "#!/bin/sh\n"),
         "launch path not accessible: /usr/bin/sw_vers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zuno::platform::overrideTool("/usr/bin/sw_vers", c.path);
        try {
            ZUNOSystemInformation().currentOperatingSystem();
            ADD_FAILURE() << "no exception";
        } catch (const zuno::ZUNOException &e) {
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    fakeSwVers(kSwVersOutput);
    EXPECT_EQ(ZUNOSystemInformation().currentOperatingSystem()->majorVersion(), 10);
}

TEST_F(SystemInformation, TheStandInReportsTheConfiguredCompatibilityVersion)
{
    root.writeFile("etc/os-release", "PRETTY_NAME=\"Debian 12\"\nNAME=\"Debian GNU/Linux\"\nID=debian\n");
    auto os = ZUNOSystemInformation().currentOperatingSystem();
    EXPECT_EQ(os->productName(), "Debian GNU/Linux");
    EXPECT_EQ(os->versionString(), "10.10.5");
    EXPECT_FALSE(os->buildVersion().isEmpty());

    const struct {
        QString configured, reported;
    } cases[] = {
        {"10.15.7", "10.15.7"}, {"11", "11.0.0"}, {"10.15\nBuildVersion: x", "10.10.5"}, {"", "10.10.5"}};
    root.makePath("etc/zuno/settings");
    for (const auto &c : cases) {
        ASSERT_TRUE(zuno::platform::writePropertyList(
            zuno::platform::mapPath("/Library/Preferences/com.zunosoftware.zuno.sw_vers.plist"),
            QVariantMap{{"ProductVersion", c.configured}}));
        ZUNOSystemInformation::resetStaticVariables();
        EXPECT_EQ(ZUNOSystemInformation().currentOperatingSystem()->versionString(), c.reported)
            << c.configured.toStdString();
    }

    // A 55-byte binary settings file whose only key holds U+0000 once made the stand-in abort.
    root.writeFile(
        "etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
        QByteArray::fromHex("62706c6973743030d101026300e9000000621001080b12000000000000010100000000"
                            "0000000300000000000000000000000000000014"));
    ZUNOSystemInformation::resetStaticVariables();
    EXPECT_EQ(ZUNOSystemInformation().currentOperatingSystem()->versionString(), "10.10.5");
}

namespace {

class FixedConsoleUser : public zuno::platform::ConsoleUser {
public:
    QString userName() const override { return m_name; }
    QString m_name;
};

} // namespace

TEST(ZUNOSystemInformationConsole, AsksTheConsoleUserSourceEveryTime)
{
    FixedConsoleUser source;
    zuno::platform::ConsoleUser::install(&source);
    source.m_name = "alice";
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "alice");
    source.m_name = "";
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "");
    zuno::platform::ConsoleUser::install(nullptr);
}
