/*
 * Checks how the plug-in registry orders, identifies, moves and loads plug-ins, against plug-in
 * files written by the tests and a clock that moves when a test advances it. Plug-ins come in
 * through addPlugin, through the reload notification or through files that loader tasks read, and
 * the outcome is compared as lists of identifiers or titles. Loading runs beside the test, so a
 * test waits for the loaders to finish or for the list to grow before it compares. Tests that need
 * an empty list for each case build a registry inside their loop; the others use the one in the
 * fixture's services.
 */
#include "catalog/app/OVPluginRegistry.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/AppInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/PathMap.h"
#include "testing/ManualClock.h"
#include "testing/Wait.h"

#include "PluginTestKit.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace ovane;
using zuno::platform::NotificationCenter;
using zuno::testing::idsOf;
using zuno::testing::titlesOf;
using zuno::testing::webPlugin;

namespace {

// Callers append a file name with nothing between, so this relies on the folder ending with a
// separator. It is asked anew on each call, so the answer belongs to the root that the running
// test has set up.
QString systemPluginFolder()
{
    return OVPluginRegistry::pluginFolders().at(0);
}

// The title goes into the XML as it is, without escaping, so a title with "&" or "<" would make a
// file that no longer parses.
QByteArray xmlPluginFile(const QString &title)
{
    return QStringLiteral(
               "<plugins><plugin><title>%1</title><url>https://example.test/</url></plugin></plugins>")
        .arg(title)
        .toUtf8();
}

// A plug-in whose display answers the test changes.
class SwitchablePlugin : public OVPlugin {
public:
    SwitchablePlugin(const QString &id, bool supportsBackground) : m_backgrounds(supportsBackground)
    {
        setPluginID(id);
        setTitle(id);
    }
    // Both flags are reported whatever m_backgrounds holds, so two of these plug-ins differ only
    // in what supportsBackgrounding() answers.
    Capabilities capabilities() const override { return ShouldDisplay | SupportsBackgrounding; }
    bool shouldDisplay() const override { return displays; }
    bool supportsBackgrounding() const override { return m_backgrounds; }
    // Starts true, so the plug-in wants to be shown when it is first added. It is atomic because
    // the registry may ask from another thread while the test changes the answer.
    std::atomic<bool> displays{true};

private:
    bool m_backgrounds;
};

// A plug-in whose identifier is what answer gives for the n-th question (from 1), or what it
// throws.
class QuestionedIdPlugin : public OVPlugin {
public:
    explicit QuestionedIdPlugin(std::function<QString(int)> answer) : m_answer(std::move(answer))
    {
        setTitle(QStringLiteral("Odd"));
    }
    // The count is raised before the answer is made, so the first question passes 1, and an answer
    // that throws has still used up its number.
    QString pluginID() const override { return m_answer(++m_questions); }

private:
    std::function<QString(int)> m_answer;
    mutable std::atomic<int> m_questions{0};
};

// Counts "com.zunosoftware.adcpnn" while it lives.
class ChangeCounter {
public:
    // The callback keeps this object's address, so the counter must stay where it was made; its
    // atomic member already prevents copying. The count is declared before the token and so is
    // ready before the observer is registered.
    ChangeCounter()
        : m_token(NotificationCenter::defaultCenter().addObserver(PluginsChangedNotification, nullptr,
                                                                  [this](const auto &) { ++count; }))
    {
    }
    ~ChangeCounter() { NotificationCenter::defaultCenter().removeObserver(m_token); }
    std::atomic<int> count{0};

private:
    NotificationCenter::Token m_token;
};

class RegistryTest : public ::testing::Test {
protected:
    OVPluginRegistry &registry() { return services.registry; }
    // The folder may not exist yet and is made first. An existing file is overwritten, which the
    // watcher test uses to change a file under a path already recorded. The file closes on return,
    // so the content is complete for a loader that starts afterwards. The check is an EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    QString writePluginFile(const QString &name, const QByteArray &content)
    {
        const QString path = systemPluginFolder() + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // True at once when nothing is loading, also when no loader has started yet. A test that
    // expects a load therefore has to check the list or the task count as well.
    bool loadersDone()
    {
        return zuno::testing::waitUntil([&] { return !registry().isLoading(); });
    }

    // The declaration order matters: the registry inside services is made after the root and the
    // clock, and it ends before them.
    zuno::testing::PluginRoot folders;
    zuno::testing::ManualClock clock;
    zuno::testing::RegistryServices services;
};

} // namespace

TEST_F(RegistryTest, TheListIsOrderedByPriorityTitleAndSubtitle)
{
    // A null subtitle becomes a null QString, and an absent priority means that setPluginPriority
    // is not called for that identifier.
    struct Arrival {
        const char *id;
        const char *title;
        const char *subtitle;
        std::optional<QVariant> priority;
    };
    struct Case {
        const char *what;
        QList<Arrival> arrivals;
        QStringList expectedIds;
    };
    // Smaller priorities come first: 20, 0 and -2 for a, b and c give c, b, a. In the last case "
    // -3 apples" counts as -3, "none" and the list as 0 and so are ordered by title, then 7. The
    // oversized number still ends after 7; taken as 0 it would stand before it.
    const QList<Case> cases = {
        {"priorities 20, 0, -2 whatever the titles",
         {{"a", "A", "", QVariant("20")}, {"b", "B", "", QVariant("0")}, {"c", "C", "", QVariant("-2")}},
         {"c", "b", "a"}},
        {"equal priorities by title",
         {{"z", "Zeta", "", QVariant("20")}, {"a", "Alpha", "", QVariant("20")}},
         {"a", "z"}},
        {"the title compared with its case",
         {{"l", "alpha", "", QVariant("20")}, {"u", "Zeta", "", QVariant("20")}},
         {"u", "l"}},
        {"equal titles by subtitle",
         {{"2", "T", "b", QVariant("1")}, {"1", "T", "a", QVariant("1")}},
         {"1", "2"}},
        {"a missing subtitle as empty", {{"2", "T", "a", {}}, {"1", "T", nullptr, {}}}, {"1", "2"}},
        {"full ties in arrival order",
         {{"x", "T", "s", {}}, {"y", "T", "s", {}}, {"w", "T", "s", {}}},
         {"x", "y", "w"}},
        {"-5 above the main plug-in's -2, the rest ordered",
         {{"main", "Catalog", "", QVariant("-2")},
          {"queue", "Queue", "", QVariant("-1")},
          {"b", "B", "", QVariant("20")},
          {"a", "A", "", QVariant("20")},
          {"new", "Zzz", "", QVariant("-5")}},
         {"new", "main", "queue", "a", "b"}},
        {"numbers as they are, texts by their leading integer, others 0",
         {{"text", "A", "", QVariant("  -3 apples")},
          {"number", "B", "", QVariant(qint64(7))},
          {"garbage", "C", "", QVariant("none")},
          {"list", "D", "", QVariant(QVariantList{1})},
          {"huge", "E", "", QVariant("99999999999999999999")}},
         {"text", "garbage", "list", "number", "huge"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OVPluginRegistry registry;
        for (const Arrival &arrival : c.arrivals) {
            // Set before the add, so the priority is known when the entry's place in the list is
            // chosen.
            if (arrival.priority)
                registry.setPluginPriority(QString::fromUtf8(arrival.id), *arrival.priority);
            registry.addPlugin(webPlugin(QString::fromUtf8(arrival.id), QString::fromUtf8(arrival.title),
                                         arrival.subtitle ? QString::fromUtf8(arrival.subtitle) : QString()));
        }
        EXPECT_EQ(idsOf(registry.plugins()), c.expectedIds);
    }
}

TEST_F(RegistryTest, IdentityIgnoresCaseAndAPluginWithoutIdIsAlwaysAdded)
{
    ChangeCounter changes;
    int redraws = 0;
    registry().setToolbarRedraw([&] { ++redraws; });

    registry().addPlugin(webPlugin("com.example.One", "One"));
    registry().addPlugin(webPlugin("COM.EXAMPLE.one", "Second one"));
    // Two different objects without an identifier are both listed, since an empty identifier
    // matches nothing. The repeated identifier and the null pointer change nothing, so five adds
    // give three entries and three changes.
    const auto anonymous = webPlugin(QString(), "Anonymous");
    registry().addPlugin(anonymous);
    registry().addPlugin(webPlugin(QString(), "Anonymous"));
    registry().addPlugin(nullptr);
    EXPECT_EQ(titlesOf(registry().plugins()), (QStringList{"Anonymous", "Anonymous", "One"}));
    EXPECT_EQ(changes.count, 3);
    EXPECT_TRUE(registry().containsActivePlugin(webPlugin("com.example.ONE", "")));
    EXPECT_FALSE(registry().containsActivePlugin(anonymous));

    // Without an identifier there is nothing to match, so even the listed object itself is not
    // found and all three entries stay.
    registry().removePlugin(anonymous);
    EXPECT_EQ(registry().plugins().size(), 3);
    registry().removePlugin(webPlugin("Com.Example.One", "Other"));
    EXPECT_EQ(titlesOf(registry().plugins()), (QStringList{"Anonymous", "Anonymous"}));
    // Two removePlugin calls bring two redraws and take the changes from 3 to 5, although the
    // first call removed nothing.
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(changes.count, 5);
}

TEST_F(RegistryTest, EachPluginObjectIsOneEntryWhateverItsIdentifierDoes)
{
    const struct {
        const char *what;
        std::function<QString(int)> answer;
    } cases[] = {
        {"an identifier", [](int) { return QStringLiteral("com.example.same"); }},
        {"no identifier", [](int) { return QString(); }},
        {"an identifier that throws", [](int) -> QString { throw std::runtime_error("no identifier"); }},
        {"an identifier that changes at each question",
         [](int question) { return QStringLiteral("com.example.changing.%1").arg(question); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OVPluginRegistry registry;
        // Each case adds the same object twice with another plug-in between, then offers it to the
        // background list. With an empty, throwing or changing identifier only the object itself
        // can show that it is already listed. A throw must not leave addPlugin either, or the test
        // would fail.
        const auto odd = makePlugin<QuestionedIdPlugin>(c.answer);
        registry.addPlugin(odd);
        registry.addPlugin(webPlugin("com.example.other", "Other"));
        registry.addPlugin(odd);
        registry.addBackgroundedPlugin(odd);
        EXPECT_EQ(titlesOf(registry.plugins()), (QStringList{"Odd", "Other"}));
        EXPECT_TRUE(registry.backgroundedPlugins().isEmpty());
    }
}

TEST_F(RegistryTest, AnIdentifierIsReadOnceAndKeptForTheEntrysLife)
{
    // "first" when it is listed, "second" whenever it is asked again.
    const auto changing = makePlugin<QuestionedIdPlugin>(
        [](int question) { return question == 1 ? QStringLiteral("first") : QStringLiteral("second"); });
    // The priority 5 belongs to "first". By title alone "Odd" would stand before "Second", so its
    // last place shows that the first answer was used. Were the identifier read again as "second",
    // the web plug-in of that name would also look like a duplicate.
    registry().setPluginPriority("first", 5);
    registry().addPlugin(changing);
    registry().addPlugin(webPlugin("second", "Second"));
    registry().addPlugin(webPlugin("third", "Third"));
    EXPECT_EQ(titlesOf(registry().plugins()), (QStringList{"Second", "Third", "Odd"}))
        << "ordered by the priority of the identifier it came with";
    EXPECT_TRUE(registry().containsActivePlugin(changing));
    EXPECT_TRUE(registry().containsActivePlugin(webPlugin("FIRST", "")));

    // Asked now, the plug-in would answer "second". Matching by that answer would take out the
    // other plug-in, so the entry has to be found by its object or by the identifier it came with.
    registry().removePlugin(changing);
    EXPECT_EQ(titlesOf(registry().plugins()), (QStringList{"Second", "Third"}));
}

TEST_F(RegistryTest, RowsOutsideTheListAnswerNoneWithADebugLine)
{
    // The marker file in the application's folder turns the debug log on.
    const QString previousBundle = zuno::platform::AppInfo::instance().bundlePath();
    // The marker is written and the bundle path changed before the first bad row is requested, so
    // that its line reaches the debug log.
    const QString application = folders.root.makePath("Ovane");
    folders.root.writeFile("Ovane/Support/debug", QByteArray());
    zuno::platform::AppInfo::instance().setBundlePath(application);

    registry().addPlugin(webPlugin("a", "A"));
    registry().addPlugin(webPlugin("b", "B"));
    EXPECT_EQ(registry().pluginForRow(1)->pluginID(), "b");
    EXPECT_EQ(registry().pluginForRow(-1), nullptr);
    EXPECT_EQ(registry().pluginForRow(2), nullptr);
    registry().setCurrentPlugin(1);
    EXPECT_EQ(registry().currentPlugin()->pluginID(), "b");
    // A row outside the list clears the selection instead of keeping row 1. It gives the same
    // message as pluginForRow, so three bad rows leave three lines.
    registry().setCurrentPlugin(5);
    EXPECT_EQ(registry().currentPlugin(), nullptr);

    const QByteArray debug = folders.debugLog();
    EXPECT_TRUE(debug.contains(
        "Error: Requested plugin from row -1 while only 2 plugins are present. Returning nil."))
        << debug.constData();
    EXPECT_TRUE(debug.contains(
        "Error: Requested plugin from row 2 while only 2 plugins are present. Returning nil."));
    EXPECT_TRUE(debug.contains(
        "Error: Requested plugin from row 5 while only 2 plugins are present. Returning nil."));
    // AppInfo is one object for the whole program, so the path is put back for the tests that
    // follow.
    zuno::platform::AppInfo::instance().setBundlePath(previousBundle);
}

TEST_F(RegistryTest, ReloadMovesPluginsToTheBackgroundAndBackUnsorted)
{
    // Three fates in one reload: "a" keeps its place, "b" can run in the background, and "c"
    // cannot and so leaves both lists.
    auto kept = zuno::testing::webPlugin("a", "A");
    auto backgrounds = ovane::makePlugin<SwitchablePlugin>("b", true);
    auto dropped = ovane::makePlugin<SwitchablePlugin>("c", false);
    for (const auto &plugin : QList<OVPluginRegistry::PluginPtr>{kept, backgrounds, dropped})
        registry().addPlugin(plugin);
    ChangeCounter changes;

    NotificationCenter::defaultCenter().post(ReloadPluginNotification);
    EXPECT_EQ(changes.count, 0) << "nothing moved";

    backgrounds->displays = false;
    dropped->displays = false;
    NotificationCenter::defaultCenter().post(ReloadPluginNotification);
    EXPECT_EQ(idsOf(registry().plugins()), QStringList{"a"});
    EXPECT_EQ(idsOf(registry().backgroundedPlugins()), QStringList{"b"});
    EXPECT_TRUE(registry().containsBackgroundPlugin(backgrounds));
    // Two plug-ins left the list, yet the reload posts a single change.
    EXPECT_EQ(changes.count, 1);

    // Back at the end, even though "b" sorts before "z".
    registry().addPlugin(webPlugin("z", "Z"));
    backgrounds->displays = true;
    dropped->displays = true;
    // "c" wants to be shown again but does not return: the registry no longer held it, so the
    // reload could not ask it. The changes go from 1 to 3, one for adding "z" and one for this
    // reload.
    NotificationCenter::defaultCenter().post(ReloadPluginNotification);
    EXPECT_EQ(idsOf(registry().plugins()), (QStringList{"a", "z", "b"}));
    EXPECT_TRUE(registry().backgroundedPlugins().isEmpty());
    EXPECT_EQ(changes.count, 3);
}

TEST_F(RegistryTest, AnEmptyQueueTakesTheQueuePaneOutOfTheList)
{
    registry().addPlugin(webPlugin("a", "A"));
    // An ordinary web plug-in stands in for the pane, so it is the queue's identifier that gets it
    // removed.
    registry().addPlugin(webPlugin(InstallerQueue::installerQueueID(), "Downloads"));
    NotificationCenter::defaultCenter().post(ProgressButtonClearNotification);
    EXPECT_EQ(idsOf(registry().plugins()), QStringList{"a"});
}

TEST_F(RegistryTest, TheWatcherListsNewFilesAndNeverRetriesARecordedPath)
{
    registry().watchPluginsFolders();
    const QString good = writePluginFile("good.xml", xmlPluginFile("Good"));
    // A property list without a title is no plug-in; fixed later, it stays unlisted.
    const QString failing = writePluginFile(
        ".failing.plist",
        R"(<?xml version="1.0"?><plist><dict><key>url</key><string>x</string></dict></plist>)");

    // One millisecond short of the interval nothing may have started; the next step of 1 ms brings
    // the first pass.
    clock.advance(OVPluginRegistry::WatchIntervalMs - 1);
    ASSERT_TRUE(loadersDone());
    EXPECT_TRUE(registry().plugins().isEmpty());
    EXPECT_EQ(registry().loaderTasksStarted(), 0);

    clock.advance(1);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return registry().plugins().size() == 1; }));
    ASSERT_TRUE(loadersDone());
    EXPECT_EQ(titlesOf(registry().plugins()), QStringList{"Good"});
    const QStringList recorded = registry().pluginPathsThatHaveLoaded();
    // Compared as sets because two tasks load the two files and either may finish first. The
    // failing file is recorded too, and that is what keeps it from being tried again.
    EXPECT_EQ(QSet<QString>(recorded.begin(), recorded.end()), (QSet<QString>{good, failing}));
    EXPECT_TRUE(folders.log().contains("Adding Plugin: Good"));
    const qint64 tasks = registry().loaderTasksStarted();
    EXPECT_EQ(tasks, 2);

    // The same path now has a title and would load if it were read. The other file is deleted in
    // the same step, so the next pass checks both rules at once.
    writePluginFile(
        ".failing.plist",
        R"(<?xml version="1.0"?><plist><dict><key>title</key><string>Fixed</string></dict></plist>)");
    QFile::remove(good);
    clock.advance(OVPluginRegistry::WatchIntervalMs);
    ASSERT_TRUE(loadersDone());
    EXPECT_EQ(titlesOf(registry().plugins()), QStringList{"Good"}) << "removed stays, fixed is not retried";
    EXPECT_EQ(registry().loaderTasksStarted(), tasks) << "a pass over recorded paths starts no task";

    writePluginFile("later.xml", xmlPluginFile("Later"));
    clock.advance(OVPluginRegistry::WatchIntervalMs);
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return registry().plugins().size() == 2; }));
}

TEST_F(RegistryTest, FiftyFilesArrivingAtOnceAreEachListedOnceAndInOrder)
{
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        const QString title = QStringLiteral("Plugin %1").arg(i, 2, 10, QLatin1Char('0'));
        // File names run against the titles: 49.xml holds "Plugin 00" and 0.xml holds "Plugin 49",
        // so the order of the folder cannot produce the expected list by chance. Two-digit numbers
        // make text order equal number order.
        writePluginFile(QStringLiteral("%1.xml").arg(49 - i), xmlPluginFile(title));
        expected << title;
    }
    ChangeCounter changes;
    std::vector<std::thread> passes;
    // Three passes over the same folder compete for the same files. Fifty recorded paths and fifty
    // changes at the end show that each file was taken by one pass only.
    for (int i = 0; i < 3; ++i)
        passes.emplace_back([&] { registry().loadPlugins(); });
    // Joined before the wait, because isLoading() could be false while a pass had not yet started
    // its tasks.
    for (auto &pass : passes)
        pass.join();
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !registry().isLoading(); }, std::chrono::seconds(20)));
    EXPECT_EQ(titlesOf(registry().plugins()), expected);
    EXPECT_EQ(registry().pluginPathsThatHaveLoaded().size(), 50);
    EXPECT_EQ(changes.count, 50);
}
