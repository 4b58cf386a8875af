// The Linux session-event sources against a fake login manager and fake screen savers, one of
// each for the whole program (python mocks take a second to start): the login manager's power
// and session signals, the choice of the own session, the sleep inhibitor, the screen saver.

#include "platform/UserDatabase.h"
#include "platform/linux/Login1.h"
#include "platform/linux/ScreenSaverWatcher.h"
#include "testing/FakeLogin1.h"
#include "testing/FakeScreenSaver.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

// The bus and the mocks are static and shared by the cases, so what a case adds to them must not
// reach the next one: session ids carry the run number, and TearDown removes the sessions listed
// in the fixture.
class SessionEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The bus comes first because both mocks are given its address; TearDownTestSuite deletes
        // them in the reverse order.
        bus = new zuno::testing::PrivateBus;
        login1 = new zuno::testing::FakeLogin1(bus->address());
        screenSaver = new zuno::testing::FakeScreenSaver(bus->address());
    }
    static void TearDownTestSuite()
    {
        delete screenSaver;
        delete login1;
        delete bus;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the cases need not check
        // the mocks again.
        ASSERT_TRUE(bus->isRunning() && login1->isRunning()) << "dbus-daemon or python3-dbusmock missing";
        ASSERT_TRUE(screenSaver->isRunning());
        ++run;
    }
    void TearDown() override
    {
        // Sessions go between cases; the seat stays.
        for (const QString &id : std::as_const(sessions))
            login1->callMock("RemoveObject", {"/org/freedesktop/login1/session/" + id});
        sessions.clear();
    }

    // A session of this run's own id.
    QString addSession(const QString &name, const QString &seat, uint uid, bool active,
                       const QString &type = "x11")
    {
        // In the first case run is 1, so "own" becomes "ownr1"; a later case that uses the same
        // name gets another id.
        const QString id = QString("%1r%2").arg(name).arg(run);
        EXPECT_FALSE(login1->addSession(id, seat, uid, "user" + QString::number(uid), active).isEmpty());
        EXPECT_TRUE(login1->setSessionProperties(id, {{"Type", type}}));
        sessions << id;
        return id;
    }

    // Turns the callbacks into strings in the events list, a bool as 1 or 0, so that a test can
    // compare their order and number in one step. The handlers hold a pointer to the fixture,
    // which outlives the watchers that are local to a test body.
    login1::SessionWatcher::Handlers recording()
    {
        login1::SessionWatcher::Handlers handlers;
        handlers.prepareForSleep = [this](bool start) { events << QString("sleep:%1").arg(start); };
        handlers.prepareForShutdown = [this](bool start) { events << QString("shutdown:%1").arg(start); };
        handlers.activeChanged = [this](bool active) { events << QString("active:%1").arg(active); };
        handlers.lockedHintChanged = [this](bool locked) { events << QString("locked:%1").arg(locked); };
        handlers.ownSessionRemoved = [this] { events << "removed"; };
        return handlers;
    }

    static inline zuno::testing::PrivateBus *bus = nullptr;
    static inline zuno::testing::FakeLogin1 *login1 = nullptr;
    static inline zuno::testing::FakeScreenSaver *screenSaver = nullptr;
    static inline int run = 0;
    QStringList sessions;
    QStringList events;
};

const uint Uid = ::getuid();
// The offset makes this a user other than the one running the test; OtherUid + 1 serves below as a
// third one, who has no session at first.
const uint OtherUid = Uid + 4242;

TEST_F(SessionEvents, StimuliGiveTheirSignals)
{
    const QString own = addSession("own", "seat0", Uid, true);
    const QString other = addSession("other", "seat0", OtherUid, true);
    login1::SessionWatcher watcher(recording(), Uid, own);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(watcher.ownSession());
    EXPECT_EQ(watcher.ownSession()->id, own);

    // The rows build on one another and must stay in this order: "active again" needs the session
    // to be inactive, "unlocked" needs it locked, and the removals come last.
    const struct {
        const char *what;
        std::function<bool()> stimulus;
        QString event; // empty: nothing
    } cases[] = {
        {"sleep", [&] { return login1->prepareForSleep(true); }, "sleep:1"},
        {"wake", [&] { return login1->prepareForSleep(false); }, "sleep:0"},
        {"power off", [&] { return login1->prepareForShutdown(true); }, "shutdown:1"},
        {"another session inactive", [&] { return login1->setActive(other, false); }, ""},
        {"another session locked", [&] { return login1->setLockedHint(other, true); }, ""},
        {"inactive", [&] { return login1->setActive(own, false); }, "active:0"},
        {"active again", [&] { return login1->setActive(own, true); }, "active:1"},
        {"locked", [&] { return login1->setLockedHint(own, true); }, "locked:1"},
        {"unlocked", [&] { return login1->setLockedHint(own, false); }, "locked:0"},
        {"another session removed", [&] { return login1->removeSession(other); }, ""},
        {"own session removed", [&] { return login1->removeSession(own); }, "removed"},
    };
    QStringList expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.stimulus());
        // There is nothing to wait for here, so the next row that has an event does the checking.
        // After "power off" three events are expected; the two silent rows follow, and "inactive"
        // must then bring the list to exactly four.
        if (c.event.isEmpty())
            continue;
        expected << c.event;
        // A stimulus without an event shows up here as one event too many.
        EXPECT_TRUE(waitUntil([&] { return events.size() >= expected.size(); }));
        EXPECT_EQ(events, expected);
    }
    // Both sessions were removed by the stimuli, so TearDown must not try to remove them a second
    // time.
    sessions.removeAll(own);
    sessions.removeAll(other);
}

TEST_F(SessionEvents, TheOwnSessionIsChosenAndChosenAgainWhenOneComes)
{
    addSession("elsewhere", "seat1", Uid, true, "tty");
    // The given id matches no session, so the watcher has to fall back on the user's own, even
    // though that one is a text session on another seat.
    login1::SessionWatcher watcher(recording(), Uid, "no-such-session");
    ASSERT_TRUE(watcher.ownSession());
    EXPECT_EQ(watcher.ownSession()->id, sessions.constFirst()) << "the only one of this user";

    // This watcher starts without a session and has to pick one up later, once the login manager
    // announces it.
    login1::SessionWatcher none(recording(), OtherUid + 1, "");
    EXPECT_FALSE(none.ownSession());
    const QString late = addSession("late", "seat0", OtherUid + 1, true);
    ASSERT_TRUE(login1->sessionNew(late));
    EXPECT_TRUE(waitUntil([&] { return none.ownSession().has_value(); }));
    // value_or keeps a failed wait from throwing here; the comparison then fails with an empty
    // session instead.
    EXPECT_EQ(none.ownSession().value_or(login1::SessionInfo()).id, late);
}

TEST_F(SessionEvents, TheSleepDelayIsHeldReleasedAndTakenAgain)
{
    // Counts the exact entry in the login manager's list, which gives its view of the lock,
    // whereas holdsSleepDelay gives the watcher's. The list follows with a delay, hence the waits.
    const auto held = [&] { return login1->inhibitors().count("sleep:shutdown:zunoAgent:delay"); };
    login1::SessionWatcher watcher(recording(), Uid, "");
    EXPECT_TRUE(watcher.holdsSleepDelay());
    EXPECT_TRUE(waitUntil([&] { return held() == 1; })) << login1->inhibitors().join(", ").toStdString();
    watcher.releaseSleepDelay();
    EXPECT_TRUE(waitUntil([&] { return held() == 0; })) << "closing the descriptor lets the machine sleep";
    // False is the signal for waking up, and it makes the watcher take the lock again after it was
    // released.
    ASSERT_TRUE(login1->prepareForSleep(false));
    EXPECT_TRUE(waitUntil([&] { return held() == 1; })) << "taken again on wake";
}

TEST_F(SessionEvents, OneScreenSaverEventPerChangeOfState)
{
    QList<bool> changes;
    ScreenSaverWatcher watcher([&](bool active) { changes << active; });
    // Each expected list holds the changes so far, not just those of its row. The last two rows
    // signal from both services at once, yet add one entry each.
    const struct {
        bool active;
        zuno::testing::FakeScreenSaver::Service from;
        QList<bool> expected;
    } cases[] = {
        {true, zuno::testing::FakeScreenSaver::Freedesktop, {true}},
        {false, zuno::testing::FakeScreenSaver::Gnome, {true, false}},
        {true, zuno::testing::FakeScreenSaver::Both, {true, false, true}},
        {false, zuno::testing::FakeScreenSaver::Both, {true, false, true, false}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(screenSaver->setActive(c.active, c.from));
        EXPECT_TRUE(waitUntil([&] { return changes.size() >= c.expected.size(); }));
        // A second signal of the same change would come before the next stimulus's.
        EXPECT_EQ(changes, c.expected);
    }
}

// Not a case of the fixture, because it needs a bus on which no login manager runs at first.
TEST(SessionEventsWithoutLoginManager, NoEventsAndSubscribedWhenItComes)
{
    zuno::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QStringList events;
    login1::SessionWatcher::Handlers handlers;
    handlers.prepareForSleep = [&](bool start) { events << QString("sleep:%1").arg(start); };
    login1::SessionWatcher watcher(handlers, Uid, "");
    EXPECT_FALSE(watcher.ownSession());
    EXPECT_FALSE(watcher.holdsSleepDelay());
    zuno::testing::FakeLogin1 late(bus.address());
    ASSERT_TRUE(late.isRunning());
    // The lock being held shows that the watcher has found the login manager. A sleep signal sent
    // before that could go out with nobody subscribed and be lost.
    EXPECT_TRUE(waitUntil([&] { return watcher.holdsSleepDelay(); })) << "subscribed once it appeared";
    ASSERT_TRUE(late.prepareForSleep(true));
    EXPECT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"sleep:1"});
}

} // namespace
