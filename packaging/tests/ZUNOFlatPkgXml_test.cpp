/*
 * Compares, character for character, the XML made from a package description and from a
 * distribution built on top of one. Tables pair set-up callbacks with the full expected text; each
 * case gets a new description, applies its changes and only then asks for xml(). The distribution
 * takes identifier, version, size, authorization and restart action from the description and adds
 * its own title and flight scripts. Further tests pin the line count and show that later changes
 * to the description still reach the distribution.
 */
#include "packaging/ZUNOFlatPkgDistributionXml.h"
#include "packaging/ZUNOFlatPkgInfoXml.h"

#include <functional>
#include <gtest/gtest.h>

using namespace zuno::packaging;

namespace {

// The identifier is set before setUp runs, so a case may replace it, as the escaping cases do. The
// result is a shared_ptr because the distribution shares the description with its creator.
std::shared_ptr<ZUNOFlatPkgInfoXml> description(const std::function<void(ZUNOFlatPkgInfoXml &)> &setUp)
{
    auto info = std::make_shared<ZUNOFlatPkgInfoXml>();
    info->setBundleIdentifier(QStringLiteral("com.example.tool"));
    setUp(*info);
    return info;
}

struct PackageInfoCase {
    const char *name;
    std::function<void(ZUNOFlatPkgInfoXml &)> setUp;
    const char *expected;
};

// Two callbacks are needed because a distribution's text depends on two objects: setUp changes the
// description before the distribution is constructed, setUpDistribution changes the distribution
// itself.
struct DistributionCase {
    const char *name;
    std::function<void(ZUNOFlatPkgInfoXml &)> setUp;
    std::function<void(ZUNOFlatPkgDistributionXml &)> setUpDistribution;
    const char *expected;
};

// The auto parameter lets this one lambda convert to both std::function types used in the tables.
const auto nothing = [](auto &) {};

} // namespace

TEST(ZUNOFlatPkgInfoXml, WritesThePackageInfoLines)
{
    // Each raw string starts with a line break right after its opening parenthesis, so the
    // expected text begins with an empty line. That break is part of the comparison and must stay.
    const PackageInfoCase cases[] = {
        {"defaults with an identifier", nothing, R"(
<pkg-info format-version="2" identifier="com.example.tool" version="1.0" install-location="/" auth="none">
  <payload installKBytes="0" numberOfFiles="0"/>
</pkg-info>
)"},
        {"both scripts, root, sizes",
         [](ZUNOFlatPkgInfoXml &info) {
             // The scripts are set in reverse order on purpose of the check: the output lists
             // preinstall before postinstall whatever the order of the calls.
             info.setPostinstallScript(QStringLiteral("./postinstall"));
             info.setPreinstallScript(QStringLiteral("./preinstall"));
             info.setRootAuth(true);
             // The smallest int is written as a subtraction because 2147483648 does not fit in an
             // int, so negating that literal would not give an int expression. With the largest
             // int below, it shows that both ends of the range are printed in full.
             info.setInstalledSize(-2147483647 - 1);
             info.setFileCount(2147483647);
         },
         R"(
<pkg-info format-version="2" identifier="com.example.tool" version="1.0" install-location="/" auth="root">
  <payload installKBytes="-2147483648" numberOfFiles="2147483647"/>
  <scripts>
    <preinstall file="./preinstall"/>
    <postinstall file="./postinstall"/>
  </scripts>
</pkg-info>
)"},
        {"post-install script only",
         [](ZUNOFlatPkgInfoXml &info) { info.setPostinstallScript(QStringLiteral("./postinstall")); },
         R"(
<pkg-info format-version="2" identifier="com.example.tool" version="1.0" install-location="/" auth="none">
  <payload installKBytes="0" numberOfFiles="0"/>
  <scripts>
    <postinstall file="./postinstall"/>
  </scripts>
</pkg-info>
)"},
        {"logout", [](ZUNOFlatPkgInfoXml &info) { info.setRestartAction(QStringLiteral("logout")); }, R"(
<pkg-info format-version="2" identifier="com.example.tool" version="1.0" install-location="/" auth="none" postinstall-action="logout">
  <payload installKBytes="0" numberOfFiles="0"/>
</pkg-info>
)"},
        {"another restart text and the root volume (not written here)",
         [](ZUNOFlatPkgInfoXml &info) {
             // The restart text goes into postinstall-action unchanged, even a word that the
             // distribution has no counterpart for. The root volume flag leaves no trace in this
             // document; it shows in the distribution's domains line.
             info.setRestartAction(QStringLiteral("reboot"));
             info.setRootVolumeOnly(true);
         },
         R"(
<pkg-info format-version="2" identifier="com.example.tool" version="1.0" install-location="/" auth="none" postinstall-action="reboot">
  <payload installKBytes="0" numberOfFiles="0"/>
</pkg-info>
)"},
        {"values escaped",
         [](ZUNOFlatPkgInfoXml &info) {
             // Replaces the identifier set by description(). Its &, < and quote must come out as
             // &amp;, &lt; and &quot;.
             info.setBundleIdentifier(QStringLiteral("a&b<c\"d"));
             // Unescaped, this version would close its attribute and add an element of its own;
             // escaped, it stays a single attribute value.
             info.setVersion(QStringLiteral("1.0\"><evil/><x y=\""));
             info.setPreinstallScript(QStringLiteral("pre&post"));
         },
         R"(
<pkg-info format-version="2" identifier="a&amp;b&lt;c&quot;d" version="1.0&quot;&gt;&lt;evil/&gt;&lt;x y=&quot;" install-location="/" auth="none">
  <payload installKBytes="0" numberOfFiles="0"/>
  <scripts>
    <preinstall file="pre&amp;post"/>
  </scripts>
</pkg-info>
)"},
    };
    for (const PackageInfoCase &c : cases) {
        const auto info = description(c.setUp);
        EXPECT_EQ(info->xml(), QString::fromUtf8(c.expected)) << c.name;
        // Two calls on one object must agree, so xml() may not append to text kept from an earlier
        // call.
        EXPECT_EQ(info->xml(), info->xml()) << c.name << ": made anew, the same each time";
    }
}

TEST(ZUNOFlatPkgDistributionXml, WritesTheDistributionLines)
{
    // Unlike the package info text, this one starts with the XML declaration and has no empty line
    // before it. It also serves the case that sets "Restart": only the lower-case "restart" gives
    // RequireRestart, so the capital letter leaves the default output.
    const char *const withoutFlights = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title>Software Package</title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_anywhere="true"/>
  <choices-outline>
    <line choice="payload"/>
  </choices-outline>
  <choice id="payload" title="Software Package">
    <pkg-ref id="com.example.tool.payload.pkg"/>
  </choice>
  <pkg-ref id="com.example.tool.payload.pkg" installKBytes="0" version="1.0">#payload.pkg</pkg-ref>
</installer-script>
)";
    const DistributionCase cases[] = {
        {"no flights", nothing, nothing, withoutFlights},
        {"both flights, root, restart",
         [](ZUNOFlatPkgInfoXml &info) {
             // The version and the Root authorization appear on all three pkg-ref lines, while the
             // size 1234 and onConclusion belong to the payload line alone; the flights keep
             // installKBytes="0".
             info.setVersion(QStringLiteral("2.5"));
             info.setRootAuth(true);
             info.setInstalledSize(1234);
             info.setRestartAction(QStringLiteral("restart"));
         },
         [](ZUNOFlatPkgDistributionXml &distribution) {
             distribution.setTitle(QStringLiteral("Tool"));
             distribution.setPreflightScript(QStringLiteral("echo pre"));
             // An empty but non-null script still produces the postflight choice and package. A
             // flight is left out only when its script was not set, as in the first case.
             distribution.setPostflightScript(QString(""));
         },
         R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title>Tool</title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_anywhere="true"/>
  <choices-outline>
    <line choice="preflight"/>
    <line choice="payload"/>
    <line choice="postflight"/>
  </choices-outline>
  <choice id="preflight" title="Tool Preflight" start_visible="false">
    <pkg-ref id="com.example.tool.preflight.pkg"/>
  </choice>
  <choice id="payload" title="Tool">
    <pkg-ref id="com.example.tool.payload.pkg"/>
  </choice>
  <choice id="postflight" title="Tool Postflight" start_visible="false">
    <pkg-ref id="com.example.tool.postflight.pkg"/>
  </choice>
  <pkg-ref id="com.example.tool.preflight.pkg" installKBytes="0" version="2.5" auth="Root">#preflight.pkg</pkg-ref>
  <pkg-ref id="com.example.tool.payload.pkg" installKBytes="1234" version="2.5" auth="Root" onConclusion="RequireRestart">#payload.pkg</pkg-ref>
  <pkg-ref id="com.example.tool.postflight.pkg" installKBytes="0" version="2.5" auth="Root">#postflight.pkg</pkg-ref>
</installer-script>
)"},
        {"logout, root volume only, empty title",
         [](ZUNOFlatPkgInfoXml &info) {
             info.setRestartAction(QStringLiteral("logout"));
             // Swaps enable_anywhere for enable_localSystem in the domains line.
             info.setRootVolumeOnly(true);
         },
         [](ZUNOFlatPkgDistributionXml &distribution) { distribution.setTitle(QString("")); },
         R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title></title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_localSystem="true"/>
  <choices-outline>
    <line choice="payload"/>
  </choices-outline>
  <choice id="payload" title="">
    <pkg-ref id="com.example.tool.payload.pkg"/>
  </choice>
  <pkg-ref id="com.example.tool.payload.pkg" installKBytes="0" version="1.0" onConclusion="RequireLogout">#payload.pkg</pkg-ref>
</installer-script>
)"},
        {"shutdown, other restart texts give nothing",
         [](ZUNOFlatPkgInfoXml &info) { info.setRestartAction(QStringLiteral("shutdown")); }, nothing,
         R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title>Software Package</title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_anywhere="true"/>
  <choices-outline>
    <line choice="payload"/>
  </choices-outline>
  <choice id="payload" title="Software Package">
    <pkg-ref id="com.example.tool.payload.pkg"/>
  </choice>
  <pkg-ref id="com.example.tool.payload.pkg" installKBytes="0" version="1.0" onConclusion="RequireShutdown">#payload.pkg</pkg-ref>
</installer-script>
)"},
        {"another restart text",
         [](ZUNOFlatPkgInfoXml &info) { info.setRestartAction(QStringLiteral("Restart")); }, nothing,
         withoutFlights},
        {"title and version escaped",
         [](ZUNOFlatPkgInfoXml &info) {
             // The suffix is joined to the identifier and the whole is escaped: id& becomes
             // id&amp;.preflight.pkg and id&amp;.payload.pkg.
             info.setBundleIdentifier(QStringLiteral("id&"));
             info.setVersion(QStringLiteral("1<2"));
         },
         [](ZUNOFlatPkgDistributionXml &distribution) {
             distribution.setTitle(QStringLiteral("Tom & \"Jerry\" <script>"));
             // A preflight package carries auth="Root" even though this description does not ask
             // for root; the payload line then has no auth attribute.
             distribution.setPreflightScript(QStringLiteral("x"));
         },
         R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<installer-script minSpecVersion="1.000000" authoringTool="com.zunosoftware.Vesslo" authoringToolVersion="8.4" authoringToolBuild="1">
  <title>Tom &amp; &quot;Jerry&quot; &lt;script&gt;</title>
  <options customize="never" allow-external-scripts="no"/>
  <domains enable_anywhere="true"/>
  <choices-outline>
    <line choice="preflight"/>
    <line choice="payload"/>
  </choices-outline>
  <choice id="preflight" title="Tom &amp; &quot;Jerry&quot; &lt;script&gt; Preflight" start_visible="false">
    <pkg-ref id="id&amp;.preflight.pkg"/>
  </choice>
  <choice id="payload" title="Tom &amp; &quot;Jerry&quot; &lt;script&gt;">
    <pkg-ref id="id&amp;.payload.pkg"/>
  </choice>
  <pkg-ref id="id&amp;.preflight.pkg" installKBytes="0" version="1&lt;2" auth="Root">#preflight.pkg</pkg-ref>
  <pkg-ref id="id&amp;.payload.pkg" installKBytes="0" version="1&lt;2">#payload.pkg</pkg-ref>
</installer-script>
)"},
    };
    for (const DistributionCase &c : cases) {
        ZUNOFlatPkgDistributionXml distribution(description(c.setUp));
        // Must come before xml(), which reflects the state at the time of the call.
        c.setUpDistribution(distribution);
        EXPECT_EQ(distribution.xml(), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Each flight adds five lines: one in the outline, three for its choice and one pkg-ref. Both
// together give 13 + 2 * 5 = 23. Every line ends with a line break, so counting breaks counts
// lines.
TEST(ZUNOFlatPkgDistributionXml, CountsThirteenLinesWithoutFlightsAndTwentyThreeWithBoth)
{
    ZUNOFlatPkgDistributionXml distribution(description(nothing));
    EXPECT_EQ(distribution.xml().count(QLatin1Char('\n')), 13);
    distribution.setPreflightScript(QStringLiteral("pre"));
    distribution.setPostflightScript(QStringLiteral("post"));
    EXPECT_EQ(distribution.xml().count(QLatin1Char('\n')), 23);
}

TEST(ZUNOFlatPkgDistributionXml, FollowsItsSharedDescription)
{
    const auto info = description(nothing);
    ZUNOFlatPkgDistributionXml distribution(info);
    // The change is made after construction, so this passes only if the distribution holds on to
    // the same description and reads it when xml() is called, rather than taking a copy early.
    info->setVersion(QStringLiteral("9.9"));
    EXPECT_TRUE(distribution.xml().contains(QStringLiteral("version=\"9.9\"")))
        << distribution.xml().toStdString();
}
