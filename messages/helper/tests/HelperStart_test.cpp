// The start of a run: the argument walk, the stored keys, the options and the decision.

#include "messages/helper/HelpPage.h"
#include "messages/helper/HelperStart.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::helper;

namespace {

QStringList commandLine(const QStringList &arguments)
{
    return QStringList{QStringLiteral("zunoHelper")} + arguments;
}

// The stored domain as the file holds it.
QVariantMap storedDomain()
{
    return zuno::platform::readPropertyList(zuno::platform::mapPath(QStringLiteral(
                                                "~/Library/Preferences/com.zunosoftware.zunoHelper.plist")))
        .toMap();
}

const OSVersion kYosemite{10, 10};
const OSVersion kSnowLeopard{10, 6};

class HelperStart : public zuno::testing::TempRootTest {
protected:
    StartDecision start(const QStringList &arguments, const OSVersion &os = kYosemite, bool session = true,
                        bool asRoot = true)
    {
        HelperDefaults defaults(commandLine(arguments));
        return decideStart(
            commandLine(arguments), defaults, os,
            [&] {
                ++m_sessionQuestions;
                return session;
            },
            asRoot);
    }
    int m_sessionQuestions = 0;
};

} // namespace

TEST(ArgumentWalk, FirstSwitchWinsAndDescriptionTakesTheNextArgument)
{
    using Stop = ArgumentWalk::Stop;
    const struct {
        QStringList arguments;
        Stop stop;
        bool lockHUD, countdown, fullScreenIcon, sawDescription;
        QString description;
    } cases[] = {
        {{}, Stop::None, false, false, false, false, {}},
        {{"-help", "-kill"}, Stop::Help, false, false, false, false, {}},
        {{"-kill", "-help"}, Stop::Kill, false, false, false, false, {}},
        {{"-countdown", "-help", "-lockHUD", "-fullScreenIcon"}, Stop::Help, false, true, false, false, {}},
        {{"-lockHUD", "-fullScreenIcon", "-countdown"}, Stop::None, true, true, true, false, {}},
        {{"-description", "-help"}, Stop::None, false, false, false, true, "-help"},
        {{"-description"}, Stop::None, false, false, false, true, {}},
        {{"-Help", "-KILL", "-LockHUD", "-Countdown"}, Stop::None, false, false, false, false, {}},
    };
    for (const auto &c : cases) {
        const ArgumentWalk walk = walkArguments(commandLine(c.arguments));
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(walk.stop, c.stop) << name;
        EXPECT_EQ(walk.lockHUD, c.lockHUD) << name;
        EXPECT_EQ(walk.countdown, c.countdown) << name;
        EXPECT_EQ(walk.fullScreenIcon, c.fullScreenIcon) << name;
        EXPECT_EQ(walk.sawDescription, c.sawDescription) << name;
        EXPECT_EQ(walk.description, c.description) << name;
        EXPECT_EQ(walk.description.isNull(), c.description.isNull()) << name;
    }
}

TEST(ArgumentWalk, TheLaunchdSwitchInAnyLetterCase)
{
    EXPECT_TRUE(startedByLaunchd(commandLine({"-STARTLAUNCHD"})));
    EXPECT_TRUE(startedByLaunchd(commandLine({"-windowType", "hud", "-startLaunchd"})));
    EXPECT_FALSE(startedByLaunchd(commandLine({"startlaunchd", "-startlaunchd2"})));
}

TEST_F(HelperStart, ResultsBeforeTheWindow)
{
    using Action = StartDecision::Action;
    const struct {
        QStringList arguments;
        OSVersion os;
        bool session;
        Action action;
        QString printed;
        int status;
    } cases[] = {
        {{}, kYosemite, true, Action::Report, "255", 255},
        {{"-windowType"}, kYosemite, true, Action::Report, "255", 255},
        {{"-windowType", "bogus"}, kYosemite, false, Action::Report, "250", 250},
        {{"-windowType", "HUD"}, kYosemite, true, Action::Report, "250", 250},
        {{"-windowType", "bogus", "-help"}, kYosemite, true, Action::Report, helpPage(), 200},
        {{"-help"}, kYosemite, true, Action::Report, helpPage(), 200},
        {{"-kill", "-help"}, kYosemite, true, Action::Kill, {}, 0},
        {{"-windowType", "hud"}, kYosemite, false, Action::HandOver, {}, 0},
        {{"-windowType", "fs", "-STARTLAUNCHD"}, kYosemite, true, Action::OpenWindow, {}, 0},
        {{"-windowType", "utility"}, kSnowLeopard, true, Action::OpenWindow, {}, 0},
        {{"-windowType", "utility"}, kYosemite, true, Action::OpenWindow, {}, 0},
        // No display and no hand-over: nothing printed, status 1 and a reason, never 0 (button 1).
        {{"-windowType", "fs", "-STARTLAUNCHD"}, kYosemite, false, Action::Report, {}, 1},
        {{"-windowType", "utility"}, kSnowLeopard, false, Action::Report, {}, 1},
    };
    for (const auto &c : cases) {
        const StartDecision decision = start(c.arguments, c.os, c.session);
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(decision.action, c.action) << name;
        EXPECT_EQ(decision.printed, c.printed) << name;
        EXPECT_EQ(decision.status, c.status) << name;
        EXPECT_EQ(decision.failure.isEmpty(), c.status != 1) << name;
    }
}

// Only root may write and load the job: anyone else without a display hears the no-display line.
TEST_F(HelperStart, WithoutRootNothingIsHandedOver)
{
    const StartDecision asUser = start({"-windowType", "hud"}, kYosemite, false, false);
    EXPECT_EQ(asUser.action, StartDecision::Action::Report);
    EXPECT_EQ(asUser.printed, "");
    EXPECT_EQ(asUser.status, NothingShownStatus);
    EXPECT_EQ(asUser.failure, start({"-windowType", "hud", "-startlaunchd"}, kYosemite, false).failure);
    EXPECT_EQ(start({"-windowType", "hud"}, kYosemite, true, false).action,
              StartDecision::Action::OpenWindow);
}

TEST_F(HelperStart, TheWindowToOpen)
{
    const StartDecision hud = start({"-countdown", "-windowType", "hud", "-lockHUD"});
    EXPECT_EQ(hud.windowType, WindowType::HUD);
    EXPECT_TRUE(hud.lockHUD);
    EXPECT_EQ(start({"-windowType", "utility"}).windowType, WindowType::Utility);
    EXPECT_EQ(start({"-windowType", "fs"}).windowType, WindowType::FullScreen);

    m_sessionQuestions = 0;
    start({"-windowType", "hud"}, kSnowLeopard);
    start({"-windowType", "hud", "-startlaunchd"});
    start({"-windowType", "bogus"});
    EXPECT_EQ(m_sessionQuestions, 2) << "asked once a window type is known";
}

TEST_F(HelperStart, EveryRunStoresItsSwitchesAndDescription)
{
    start({"-windowType", "hud", "-countdown", "-fullScreenIcon", "-description", "Restart soon",
           "-startlaunchd"});
    QVariantMap stored = storedDomain();
    EXPECT_EQ(stored.value("OSVersion"), "10.1");
    EXPECT_EQ(stored.value("countdown"), true);
    EXPECT_EQ(stored.value("fullScreenIcon"), true);
    EXPECT_EQ(stored.value("description"), "Restart soon");
    EXPECT_EQ(stored.value("asLaunchD"), true);

    // A switch before "-help" is stored; the rest of the run is not.
    start({"-fullScreenIcon", "-help", "-description", "Other"});
    stored = storedDomain();
    EXPECT_EQ(stored.value("fullScreenIcon"), true);
    EXPECT_EQ(stored.value("description"), "Restart soon");

    start({"-windowType", "hud"}, kSnowLeopard);
    stored = storedDomain();
    EXPECT_EQ(stored.value("OSVersion"), "10.6");
    EXPECT_EQ(stored.value("countdown"), false);
    EXPECT_EQ(stored.value("fullScreenIcon"), false);
    EXPECT_FALSE(stored.contains("description")) << "removed by a run without one";
    EXPECT_EQ(stored.value("asLaunchD"), false);

    // A description that the command line ends on is neither stored nor removed.
    start({"-windowType", "hud", "-description", "Kept"});
    start({"-windowType", "hud", "-description"});
    EXPECT_EQ(storedDomain().value("description"), "Kept");
}

TEST_F(HelperStart, OptionsComeFromTheCommandLineThenTheStoredDomain)
{
    {
        HelperDefaults defaults(commandLine({}));
        defaults.setObject(QStringLiteral("utility"), "windowType");
        defaults.setObject(7, "timeout");
        defaults.setObject(true, "modalWindowLevel");
        ASSERT_TRUE(defaults.synchronize());
    }
    HelperDefaults defaults(commandLine({"-countdown", "-timeout", "30abc", "-startLAUNCHD", "-title", "-x",
                                         "-modalWindowLevel", "NO", "-icon"}));
    EXPECT_EQ(defaults.integerForKey("timeout"), 30) << "a switch never takes the next argument";
    EXPECT_EQ(defaults.stringForKey("title"), "-x") << "a value option takes whatever follows";
    EXPECT_FALSE(defaults.boolForKey("modalWindowLevel")) << "the command line wins";
    EXPECT_EQ(defaults.stringForKey("windowType"), "utility") << "a stored default";
    EXPECT_TRUE(defaults.stringForKey("icon").isNull()) << "no value after the last option";
    EXPECT_TRUE(defaults.stringForKey("countdown").isNull());
    EXPECT_TRUE(defaults.stringForKey("startLAUNCHD").isNull());

    const struct {
        QVariant stored;
        QString text;
        qint64 integer;
        bool boolean;
    } values[] = {
        {true, "1", 1, true},
        {false, "0", 0, false},
        {QStringLiteral(" YES"), " YES", 0, true},
        {QStringLiteral("-12x"), "-12x", -12, true},
        {42, "42", 42, true},
        {QVariantList{1}, {}, 0, false},
        {QVariant(), {}, 0, false},
    };
    for (const auto &v : values) {
        defaults.setObject(v.stored, "value");
        EXPECT_EQ(defaults.stringForKey("value"), v.text) << v.stored.toString().toStdString();
        EXPECT_EQ(defaults.integerForKey("value"), v.integer) << v.stored.toString().toStdString();
        EXPECT_EQ(defaults.boolForKey("value"), v.boolean) << v.stored.toString().toStdString();
    }
}
