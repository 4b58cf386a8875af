// The catalog preference file as the agent changes it: in fixture homes below a temporary root,
// against another writer of the file, and the server's user-name lookup over HTTPS.

#include "AgentTestKit.h"
#include "agent/OvanePreferences.h"
#include "platform/ConsoleUser.h"
#include "platform/CurrentProcess.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOHardwareIdentification.h"
#include "testing/FixtureUserDirectory.h"
#include "testing/HttpTestServer.h"
#include "testing/ManualClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using namespace std::chrono_literals;
using zuno::testing::waitUntil;
namespace zt = zuno::testing;

namespace {

// One usable account and two that are not: homeless has an empty home field, and relative has a
// home that does not start with a slash. A name missing from this list serves as the unknown user.
const QString kOvanePasswd = QStringLiteral("alice:x:1000:1000:Alice:/home/alice:/bin/sh\n"
                                            "homeless:x:1001:1001:::/bin/sh\n"
                                            "relative:x:1002:1002::relative/home:/bin/sh\n");

// Puts itself in place as the process's console user for as long as it lives. The destructor
// installs null, so that no pointer to a destroyed object stays behind, and two of these must not
// overlap.
class OvaneConsoleUser : public platform::ConsoleUser {
public:
    OvaneConsoleUser() { install(this); }
    ~OvaneConsoleUser() override { install(nullptr); }
    QString userName() const override { return name; }
    // Read anew at each call of userName, so a test can switch the console user by assigning to
    // it.
    QString name;
};

struct OvaneStat {
    uint uid = 0;
    uint mode = 0;
};

// Looks at a link itself, not at what it leads to. A path that cannot be read gives uid 0 and mode
// 0, so a comparison with uid 0 tells something only about a file known to exist.
OvaneStat ovaneStat(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100755
    // becomes 0755.
    return {st.st_uid, st.st_mode & 07777};
}

// Every file below a folder with its content, to show that nothing changed there.
QMap<QString, QByteArray> ovaneTreeContents(const QString &folder)
{
    // Keyed by path, so that comparing two of these maps shows files added or removed as well as
    // changed ones. Empty folders, owners and modes are not part of it.
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(path, zt::readFile(path));
    }
    return contents;
}

// The folder and everything in it, links themselves included, made nobody's.
bool giveToNobody(const QString &folder)
{
    // lchown changes a link and not its target. With chown, the links that lead out of the home
    // would give the outside files to nobody, and the test of who owns them would fail by its own
    // doing.
    const uint nobody = zt::UnprivilegedId;
    bool ok = ::lchown(QFile::encodeName(folder).constData(), nobody, nobody) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // The call stands before "&& ok", so the remaining entries are still changed after one has
    // failed, and the result remembers the failure.
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), nobody, nobody) == 0 && ok;
    return ok;
}

class OvanePreferencesTest : public testkit::AgentTest {
protected:
    void SetUp() override
    {
        home = root.makePath("home/alice");
        QDir().mkpath(home);
        console.name = "alice";
    }
    // alice's file, holding a count of 3 and a key of Ovane's own.
    QString writeAliceFile(const QVariantMap &values = {{"OvaneBadgeNbr", 3}, {"OvaneWindow", "main"}})
    {
        // The folder is made first, since the fixture's home starts out empty.
        const QString path = prefsFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(platform::writePropertyList(path, values));
        return path;
    }
    QString prefsFile() const
    {
        // The home is passed as /home/alice, and the result lies below the temporary root, in the
        // folder that SetUp made.
        return platform::mapPathForHome("~/Library/Preferences/com.zunosoftware.ovane.plist", "/home/alice");
    }
    QVariantMap stored() const { return platform::readPropertyList(prefsFile()).toMap(); }
    QString clientLog() const { return QString::fromUtf8(zt::readFile(ZBLogging::logFilePath())); }

    // Declared before the console user, so the accounts are in place before a name can be looked
    // up and stay until that object has gone.
    zt::FixtureUserDirectory directory{kOvanePasswd, QStringLiteral("")};
    OvaneConsoleUser console;
    QString home;
};

} // namespace

TEST_F(OvanePreferencesTest, TheFileIsTheConsoleUsersElseTheAgentsOwn)
{
    EXPECT_EQ(OvanePreferences().ovanePreferencesPath(), prefsFile());
    EXPECT_TRUE(prefsFile().startsWith(home + "/")) << prefsFile().toStdString();

    // An empty name stands for nobody at the console. The file is then the one in the home of the
    // process's real user.
    console.name = "";
    const QString ownHome = platform::homeFolderForUid(platform::realUserId());
    EXPECT_EQ(OvanePreferences().ovanePreferencesPath(),
              platform::mapPathForHome("~/Library/Preferences/com.zunosoftware.ovane.plist", ownHome));
}

TEST_F(OvanePreferencesTest, BadgeArithmeticKeepsOtherKeysAndOpensTheMode)
{
    // Adding stops at 0: 3 - 1 gives 2, but 0 - 1 stays 0, and an absent count is taken as 0. The
    // lowest qint64 minus 1 would overflow and must end at 0 as well. Setting a count has no such
    // floor, so -2 is stored as it is.
    const struct {
        const char *name;
        QVariant initial; // invalid: no count; null: no file
        std::function<void(OvanePreferences &)> change;
        qint64 expected;
    } cases[] = {
        {"3 lowered", 3, [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(-1); }, 2},
        {"0 lowered", 0, [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(-1); }, 0},
        {"absent lowered", QVariant(), [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(-1); }, 0},
        {"no file lowered", QVariant::fromValue(nullptr),
         [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(-1); }, 0},
        {"3 raised by 5", 3, [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(5); }, 8},
        {"lowest lowered", std::numeric_limits<qint64>::min(),
         [](OvanePreferences &p) { p.addToOvanePlistBadgeQty(-1); }, 0},
        {"stored as given", 3, [](OvanePreferences &p) { p.updateOvanePlistWithBadgeQty(-2); }, -2},
    };
    for (const auto &c : cases) {
        QFile::remove(prefsFile());
        // A variant that holds nullptr is itself valid, so isValid cannot tell "no file" from a
        // count; the type is asked first, and isValid then separates a file without the key from
        // one with it.
        const bool hasFile = c.initial.typeId() != QMetaType::Nullptr;
        if (hasFile) {
            QVariantMap values = {{"OvaneWindow", "main"}};
            if (c.initial.isValid())
                values.insert("OvaneBadgeNbr", c.initial);
            // The file starts at 0600, so the 0755 expected below must come from the change and
            // not from how the file was made.
            writeAliceFile(values);
            ::chmod(QFile::encodeName(prefsFile()).constData(), 0600);
        }
        OvanePreferences prefs;
        c.change(prefs);
        QVariantMap expected = {{"OvaneBadgeNbr", c.expected}};
        // With a file, Ovane's own key must survive the change; without one, the new file holds
        // the count and nothing else.
        if (hasFile)
            expected.insert("OvaneWindow", "main");
        EXPECT_EQ(stored(), expected) << c.name;
        EXPECT_EQ(ovaneStat(prefsFile()).mode, 0755u) << c.name;
    }
}

TEST_F(OvanePreferencesTest, FirstLoginBookkeeping)
{
    OvanePreferences prefs;
    // A null name means that none was ever stored, which is different from the empty name stored
    // further down.
    EXPECT_TRUE(prefs.lastLoggedInUser().isNull());
    EXPECT_FALSE(prefs.isLastLoggedInUserSetAlready());
    EXPECT_TRUE(prefs.userLoggedInForFirstTime()) << "absent reads as the first time";
    prefs.clearUserLoggedInForFirstTime();
    EXPECT_FALSE(QFileInfo::exists(prefsFile())) << "nothing to clear without a user";

    // The first name brings the first-login mark with it, set to true. The second one, written
    // after the mark was cleared, must not set it again.
    prefs.writeLastLoggedInUser("alice");
    EXPECT_EQ(stored(), (QVariantMap{{"LastLoggedInUser", "alice"}, {"UserLoggedInForFirstTime", true}}));
    EXPECT_EQ(ovaneStat(prefsFile()).mode, 0755u);
    EXPECT_EQ(prefs.lastLoggedInUser(), "alice");
    EXPECT_TRUE(prefs.isLastLoggedInUserSetAlready());

    prefs.clearUserLoggedInForFirstTime();
    EXPECT_FALSE(prefs.userLoggedInForFirstTime());
    prefs.writeLastLoggedInUser("");
    EXPECT_EQ(stored(), (QVariantMap{{"LastLoggedInUser", ""}, {"UserLoggedInForFirstTime", false}}))
        << "a later name leaves the mark alone";
    EXPECT_EQ(prefs.lastLoggedInUser(), QString(""));
    // QString treats null and empty as equal, so the comparison above cannot show that the key is
    // there; the property list can.
    ASSERT_TRUE(prefs.ovanePlist().has_value());
    EXPECT_EQ(prefs.ovanePlist()->value("LastLoggedInUser"), QVariant(QString("")));
}

TEST_F(OvanePreferencesTest, AnUnusableHomeGetsNothingWritten)
{
    // An empty home, a relative one and a user without an account: in none of these cases is there
    // an absolute path to write below.
    for (const char *user : {"homeless", "relative", "unknown"}) {
        console.name = user;
        const auto before = ovaneTreeContents(root.path());
        OvanePreferences prefs;
        prefs.addToOvanePlistBadgeQty(1);
        prefs.writeLastLoggedInUser("alice");
        EXPECT_EQ(ovaneTreeContents(root.path()), before) << user;
        // A relative home would be resolved against the working directory, outside the tree
        // compared above, so it is looked for there.
        EXPECT_FALSE(QFileInfo::exists("relative")) << user;
    }
}

// A user whose home does not exist (not made yet, not mounted) gets none from the agent; the
// first change dropped says which file and why.
TEST_F(OvanePreferencesTest, AMissingHomeIsNotMadeAndItsFirstDroppedChangeIsLogged)
{
    // The account still names this home; just the folder is gone, which sets this case apart from
    // the unusable homes.
    QDir(home).removeRecursively();
    OvanePreferences prefs;
    // Three changes by three different methods go through one object, and the count of 1 below
    // shows that the second and the third are dropped without a line.
    prefs.addToOvanePlistBadgeQty(1);
    prefs.updateOvanePlistWithBadgeQty(4);
    prefs.writeLastLoggedInUser("alice");
    EXPECT_FALSE(QFileInfo::exists(home));
    const QString line = "Unable to write " + prefsFile() + ": " + home +
                         ": No such file or directory; its home folder is not created";
    EXPECT_EQ(clientLog().count(line), 1) << clientLog().toStdString();
}

TEST_F(OvanePreferencesTest, AsRootTheHomesOwnerWritesAndNoLinkLeadsOut)
{
    // Giving files to another user and acting as that user both need root.
    ZUNO_SKIP_UNLESS_ROOT("writes as the owner of a home");
    const uint nobody = zt::UnprivilegedId;
    const QString outside = root.makePath("outside");
    // The target is made by root and stays root's, so a write or a change of owner or mode that
    // followed a link would show on it.
    const QString target = root.writeFile("outside/target.plist", "<plist><dict/></plist>\n");
    // The user may pass through the root, not write outside the home.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);

    const struct {
        const char *name;
        std::function<void()> arrange;
    } cases[] = {
        {"plain home", [] {}},
        {"link at .config", [&] { QFile::link(outside, home + "/.config"); }},
        {"link at the file",
         [&] {
             QDir().mkpath(QFileInfo(prefsFile()).absolutePath());
             QFile::link(target, prefsFile());
         }},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty home. A link left by the case before is removed as a
        // link, and the folder it leads to stays.
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        c.arrange();
        // The home and all in it is nobody's, as a user's home is the user's.
        ASSERT_TRUE(giveToNobody(home)) << c.name;
        // Taken after the home was arranged and given away, so any difference found later comes
        // from the agent's change alone.
        const auto outsideBefore = ovaneTreeContents(outside);
        const OvaneStat targetBefore = ovaneStat(target);

        OvanePreferences prefs;
        prefs.addToOvanePlistBadgeQty(4);

        EXPECT_EQ(ovaneTreeContents(outside), outsideBefore) << c.name;
        EXPECT_EQ(ovaneStat(target).mode, targetBefore.mode) << c.name;
        EXPECT_EQ(ovaneStat(target).uid, 0u) << c.name;
        if (QFileInfo(home + "/.config").isSymLink())
            continue; // nobody may write where it leads: nothing written at all
        // There was no count before, in a missing file or in the empty target, so 0 + 4 gives 4.
        EXPECT_EQ(stored().value("OvaneBadgeNbr"), QVariant(qint64(4))) << c.name;
        EXPECT_EQ(ovaneStat(prefsFile()).uid, nobody) << c.name;
        // Where a link stood at the file, this also shows that it was replaced: lstat gives mode
        // 0777 for a link on Linux, and 0755 for the regular file now in its place.
        EXPECT_EQ(ovaneStat(prefsFile()).mode, 0755u) << c.name;
        // The lock file and the folder must be the user's too, because the user's own programs
        // write there as well.
        EXPECT_EQ(ovaneStat(prefsFile() + ".lock").uid, nobody) << c.name;
        EXPECT_EQ(ovaneStat(QFileInfo(prefsFile()).absolutePath()).uid, nobody) << c.name;
    }
}

TEST_F(OvanePreferencesTest, AChangeWaitsForALockHeldElsewhereAtMostFiveSeconds)
{
    const QString path = writeAliceFile();
    // The lock is on a file beside the property list. An flock belongs to one opening of a file,
    // so this descriptor holds off a second opening even within the same process, and a thread is
    // enough to play the other side.
    const int lock =
        ::open(QFile::encodeName(path + ".lock").constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    if (::geteuid() == 0) {
        // A user's home, where a root agent acts as the user but logs as root.
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        // Done once the lock file exists, so that it becomes nobody's too: with mode 0600 and root
        // as its owner, an agent acting as the user could not open it, and the case would fail
        // before any wait.
        ASSERT_TRUE(giveToNobody(home));
    }
    zt::ManualClock clock; // the wait runs on it, and ends when 5 s have passed on it

    // Set by the writer's thread and polled by this one, hence atomic.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        OvanePreferences prefs;
        prefs.addToOvanePlistBadgeQty(-1);
        done = true;
    });
    // These 10 seconds are a limit for a change that hangs. Its result is kept and judged later,
    // since the lock has to be released first: closing the descriptor frees a writer still
    // waiting, and the join can then end.
    const bool finished = waitUntil([&] { return done.load(); }, 10s);
    ::close(lock);
    writer.join();
    // Asserted after the join, because leaving the test with a thread still joinable would end the
    // whole process through std::terminate.
    ASSERT_TRUE(finished) << "the change waited for the lock without end";
    // Had the change gone through once the lock was free, the count would be 3 - 1 = 2.
    EXPECT_EQ(stored().value("OvaneBadgeNbr"), QVariant(qint64(3))) << "the change is dropped";
    EXPECT_EQ(clientLog().count("Unable to lock preferences"), 1) << clientLog().toStdString();
}

TEST_F(OvanePreferencesTest, AnotherProgramsChangesAreNeverLost)
{
    // The count starts no lower than the number of rounds. If all 100 decrements run before the
    // first increment, it reaches 0 but is not cut off there; from 50, the floor at 0 would
    // swallow changes and the sum would not come out.
    writeAliceFile({{"OvaneBadgeNbr", 100}});
    const int rounds = 100;
    const pid_t other = ::fork();
    if (other == 0) {
        platform::PreferenceStore store(OvanePreferencesDomain, QStringLiteral("/home/alice"));
        for (int i = 0; i < rounds; ++i) {
            // The new value is worked out from the map that modify hands in, not from one read
            // beforehand, so a change made by the parent in between is counted.
            if (!store.modify([](QVariantMap &values) {
                    values.insert("OvaneBadgeNbr", values.value("OvaneBadgeNbr").toLongLong() + 1);
                }))
                _exit(1);
        }
        // _exit leaves without running the destructors and exit handlers copied from the parent,
        // which would take down the fixture that the parent still uses.
        _exit(0);
    }
    ASSERT_GT(other, 0);
    OvanePreferences prefs;
    for (int i = 0; i < rounds; ++i)
        prefs.addToOvanePlistBadgeQty(-1);
    int status = -1;
    // The child has to be done before the count is read. A lost update on either side would move
    // it off 100 + 100 - 100 = 100.
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(stored().value("OvaneBadgeNbr"), QVariant(qint64(100)));
}

TEST_F(OvanePreferencesTest, TheServersUserNameLookup)
{
    // Written before the UUID is asked for, so that the fixture root has a machine id of its own.
    root.writeFile("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    const QString uuid = support::ZUNOHardwareIdentification::getHardwareUUID();
    ASSERT_FALSE(uuid.isEmpty());
    const zt::TestCertificates certificates;
    zt::HttpTestServer server;
    // A self-signed certificate fails the normal check, so the rows that expect an answer must
    // allow invalid ones.
    server.enableTls(certificates.selfSignedServer());
    const QString base = server.httpsUrl("/vrq").toString();
    const QString route = "/vrq/ovane2/ovresource/username";

    // The body is taken as it comes, line feed, blank and leading dash included. An error token
    // anywhere in it, bytes that are not UTF-8 and an empty body all give an empty name without a
    // log line; a 404 and a refused certificate give the same name with one.
    const struct {
        const char *name;
        zt::HttpTestServer::Exchange exchange;
        bool allowInvalidCertificate;
        QString vrqUrl;
        QString expected;
        bool logged;
    } cases[] = {
        {"name", zt::HttpTestServer::answer("user1"), true, base, "user1", false},
        {"trailing slash", zt::HttpTestServer::answer("user1"), true, base + "/", "user1", false},
        {"line feed kept", zt::HttpTestServer::answer("user1\n"), true, base, "user1\n", false},
        {"option-like", zt::HttpTestServer::answer("-target"), true, base, "-target", false},
        {"blank inside", zt::HttpTestServer::answer("a b"), true, base, "a b", false},
        {"error token", zt::HttpTestServer::answer("x OVANE_ERROR_TOKEN y"), true, base, "", false},
        {"not UTF-8", zt::HttpTestServer::answer("us\xff\xfe"), true, base, "", false},
        {"empty body", zt::HttpTestServer::answer(""), true, base, "", false},
        {"404", zt::HttpTestServer::answer("nobody here", 404), true, base, "", true},
        // Last: the process-wide record of the last request's choice goes back to "refuse".
        {"certificate refused", zt::HttpTestServer::answer("user1"), false, base, "", true},
    };
    for (const auto &c : cases) {
        const qsizetype logged = clientLog().size();
        // Without the file of the case before, the stored map shows what this lookup alone wrote.
        QFile::remove(prefsFile());
        server.clearRequests();
        server.setExchange(route, c.exchange);

        OvanePreferences prefs;
        const QString name = prefs.retrieveLoggedInUserWithVrqUrl(c.vrqUrl, c.allowInvalidCertificate);

        EXPECT_EQ(name, c.expected) << c.name;
        // Null and empty compare as equal, so the check above would let a null name pass.
        EXPECT_FALSE(name.isNull()) << c.name;
        // A failed lookup is stored too, as an empty name. Unlike writeLastLoggedInUser, the
        // lookup does not add the first-login mark.
        EXPECT_EQ(stored(), (QVariantMap{{"LastLoggedInUser", c.expected}})) << c.name;
        const QString newLines = clientLog().mid(logged);
        EXPECT_EQ(newLines.count("Exception occurred while getting the LDAP user: "), c.logged ? 1 : 0)
            << c.name << ": " << newLines.toStdString();
        const auto requests = server.requests();
        // With the certificate refused, the connection ends in the TLS handshake, before a request
        // is sent, so the server has recorded none.
        ASSERT_EQ(requests.size(), c.allowInvalidCertificate ? 1 : 0) << c.name;
        if (!requests.isEmpty()) {
            // The base with a trailing slash must lead to this same path, with no doubled slash.
            EXPECT_EQ(requests.first().pathAndQuery, route + "?uuid=" + uuid) << c.name;
        }
    }
}
