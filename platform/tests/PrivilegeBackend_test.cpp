/*
 * Runs commands through the privilege backend and checks what they leave behind. The pkexec test
 * looks only at what pkexec says on its error output. The sudo tests share a user made once for
 * the suite; each test writes the sudo rule it needs and runs a body as that user, which
 * authenticates first and then executes commands. A body answers 0 for success and another number
 * for the step that failed.
 */
#include "platform/ChildProcess.h"
#include "platform/LowLevelIO.h"
#include "platform/PrivilegeBackend.h"
#include "testing/Descriptors.h"
#include "testing/ScaledClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::testing::readToEnd;
using zuno::testing::waitUntil;

namespace {

// A missing or unreadable file gives the same empty answer as an empty one, so callers can poll
// with it until the expected text is there.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a root command as a privileged tool with a two-way stream: what it prints for input.
QByteArray runWithStream(const QString &script, const QByteArray &input, int *status)
{
    int stream = -1;
    *status = PrivilegeBackend::instance().executeWithPrivileges(QStringLiteral("/bin/sh"),
                                                                 {QStringLiteral("-c"), script}, &stream);
    // There is no stream to read after a failure; the caller tells this empty answer from a silent
    // command by the status.
    if (*status != errAuthorizationSuccess)
        return {};
    // Owns the stream from here, so it is closed on return.
    UniqueDescriptor owned(stream);
    // The input goes out whole before anything is read, which suits the short texts used here.
    // Shutting the sending side then gives the command its end of input, while its output can
    // still come back.
    writeFully(owned.get(), input);
    ::shutdown(owned.get(), SHUT_WR);
    return readToEnd(owned.get());
}

} // namespace

// pkexec judges its parent: started through the backend it finds us alive, so it goes on to
// ask polkit (which need not be running here) instead of refusing at once.
TEST(SystemPrivilegeBackend, PkexecRunsWithALiveParent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a part as another user";
    if (!QFileInfo(QStringLiteral("/usr/bin/pkexec")).isExecutable())
        GTEST_SKIP() << "pkexec is not installed";
    QTemporaryDir dir;
    // Each hexadecimal digit is read, write and execute for one of Qt's four classes: owner, user,
    // group and other. The unprivileged user has to create the error file in this folder.
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    const QString errors = dir.filePath(QStringLiteral("stderr"));
    const int result = zuno::testing::runUnprivileged([&] {
        const int fd = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Programs started from here on inherit the file as their error output, which is how
        // pkexec's words reach the test.
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            return 1;
        int status = 0;
        runWithStream(QStringLiteral("true"), {}, &status);
        return status == errAuthorizationSuccess ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    const QByteArray said = fileContent(errors);
    // Without some output the next check would also pass if pkexec had never run.
    EXPECT_FALSE(said.isEmpty()) << "pkexec said nothing";
    EXPECT_FALSE(said.contains("dead parents")) << said.constData();
}

// The sudo paths, with a user of their own and sudo rules that the fixture makes and removes.
class SudoBackend : public ::testing::Test {
protected:
    // Leaves s_user empty when root or sudo is missing or useradd fails. SetUp takes that as the
    // sign to skip, and the teardown as nothing to undo.
    static void SetUpTestSuite()
    {
        if (::geteuid() != 0 || !QFileInfo(QStringLiteral("/usr/bin/sudo")).isExecutable())
            return;
        // The random part, 100000 to 999998, makes a clash with an existing user unlikely; on a
        // clash useradd fails and the tests are skipped.
        s_user = QStringLiteral("zunot%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
        if (QProcess::execute(QStringLiteral("/usr/sbin/useradd"),
                              {QStringLiteral("-M"), QStringLiteral("-d"), QStringLiteral("/nonexistent"),
                               QStringLiteral("-s"), QStringLiteral("/bin/sh"), s_user}) != 0) {
            s_user.clear();
            return;
        }
        // chpasswd takes name:password lines from its input, so the password shows in no argument
        // list. Closing the channel is what lets it finish.
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("/usr/sbin/chpasswd"));
        chpasswd.write((s_user + QLatin1Char(':') + kPassword + QLatin1Char('\n')).toUtf8());
        chpasswd.closeWriteChannel();
        chpasswd.waitForFinished();
        // sudo runs our askpass helper as the user.
        s_programs = new zuno::testing::ProgramsForOtherUsers({ZUNO_BUILD_LIBEXEC_DIR "/zuno-askpass"});
    }

    static void TearDownTestSuite()
    {
        if (s_user.isEmpty())
            return;
        // Must come before s_user is cleared, as the file's name is built from it.
        QFile::remove(rulesPath());
        QProcess::execute(QStringLiteral("/usr/sbin/userdel"), {s_user});
        s_user.clear();
        delete s_programs;
        s_programs = nullptr;
    }

    void SetUp() override
    {
        if (s_user.isEmpty())
            GTEST_SKIP() << "needs root and sudo to make a user and sudo rules of its own";
        if (!s_programs->failure().isEmpty())
            GTEST_SKIP() << s_programs->failure().toStdString();
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
    }

    void TearDown() override
    {
        if (!s_user.isEmpty())
            QFile::remove(rulesPath());
    }

    static QString rulesPath() { return QStringLiteral("/etc/sudoers.d/zuno-test-") + s_user; }

    // Replaces the user's whole rules file. A true needsPassword ends the rule in "ALL=(ALL) ALL",
    // a false one in "ALL=(ALL) NOPASSWD: ALL". lecture=never keeps sudo's first-use notice out of
    // the way.
    static void writeRule(bool needsPassword)
    {
        QFile rules(rulesPath());
        ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
        rules.write(QStringLiteral("Defaults:%1 lecture=never\n%1 ALL=(ALL) %2ALL\n")
                        .arg(s_user, needsPassword ? QString() : QStringLiteral("NOPASSWD: "))
                        .toUtf8());
        rules.close();
        // Mode 0440, the usual one for sudoers files. Root can still open the file for writing in
        // a test's next round.
        rules.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }

    // Runs body as the test user; its answer.
    static int asTheUser(const std::function<int()> &body)
    {
        const passwd *entry = ::getpwnam(s_user.toLocal8Bit().constData());
        // -1 can't be mistaken for a body's own answer, as those start at 0.
        if (!entry)
            return -1;
        return zuno::testing::runAsUser(entry->pw_uid, entry->pw_gid, [&] {
            s_programs->setEnvironment();
            return body();
        });
    }

    // A right obtained here serves the executeWithPrivileges calls that follow in the same body.
    static int authenticate(const QString &password)
    {
        return PrivilegeBackend::instance().acquireAdminRight(
            {{QStringLiteral("username"), s_user.toUtf8()}, {QStringLiteral("password"), password.toUtf8()}},
            false);
    }

    // Must hold no newline, since chpasswd reads one user from each line.
    static inline const QString kPassword = QStringLiteral("open sesame 7");
    static inline QString s_user;
    static inline zuno::testing::ProgramsForOtherUsers *s_programs = nullptr;
    QTemporaryDir dir;
};

TEST_F(SudoBackend, AWrongPasswordFailsWhateverTheRule)
{
    // Our own check of the password pauses after the failure on the process's clock; sudo's
    // check pauses in sudo.
    zuno::testing::ScaledClock clock(20);
    // Under the rule without a password sudo would run commands unasked, so there the denial has
    // to come from the backend's own check.
    for (const bool needsPassword : {true, false}) {
        writeRule(needsPassword);
        const int result = asTheUser(
            [] { return authenticate(QStringLiteral("not it")) == errAuthorizationDenied ? 0 : 1; });
        EXPECT_EQ(result, 0) << (needsPassword ? "rule with password" : "rule without password");
    }
}

TEST_F(SudoBackend, ThePasswordNeverReachesTheCommandsInput)
{
    for (const bool needsPassword : {true, false}) {
        writeRule(needsPassword);
        const int result = asTheUser([] {
            // The backend keeps a copy of its own, never a share of the caller's bytes, so
            // that wiping either reaches the only copy.
            const QList<AuthorizationItem> environment{{QStringLiteral("username"), s_user.toUtf8()},
                                                       {QStringLiteral("password"), kPassword.toUtf8()}};
            if (PrivilegeBackend::instance().acquireAdminRight(environment, false) != errAuthorizationSuccess)
                return 1;
            if (!environment[1].value.isDetached())
                return 4;
            int status = 0;
            // id prints 0 for root, then head prints the first line it is given. A password put
            // into the command's input would come out in place of "first line" and give answer 3.
            const QByteArray said =
                runWithStream(QStringLiteral("id -u; head -n 1"), "first line\n", &status);
            if (status != errAuthorizationSuccess)
                return 2;
            return said == "0\nfirst line\n" ? 0 : 3;
        });
        EXPECT_EQ(result, 0) << (needsPassword ? "rule with password" : "rule without password");
    }
}

TEST_F(SudoBackend, ARunWithoutAStreamWorksAndKillsAsRoot)
{
    // A root process that only root can end; the test user ends it through the backend.
    ChildProcess victim;
    ASSERT_TRUE(victim.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, QString()));
    const QString marker = dir.filePath(QStringLiteral("marker"));
    for (const bool needsPassword : {true, false}) {
        writeRule(needsPassword);
        // Without this the second round could pass on the first round's marker.
        QFile::remove(marker);
        const int result = asTheUser([&] {
            if (authenticate(kPassword) != errAuthorizationSuccess)
                return 1;
            auto &backend = PrivilegeBackend::instance();
            if (backend.executeWithPrivileges(
                    QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("id -u > '%1'").arg(marker)},
                    nullptr) != errAuthorizationSuccess)
                return 2;
            // With no stream there is nothing to read to its end, so the marker is polled; "0" in
            // it shows that the command ran as root.
            return waitUntil([&] { return fileContent(marker) == "0\n"; }, std::chrono::seconds(10)) ? 0 : 3;
        });
        EXPECT_EQ(result, 0) << (needsPassword ? "rule with password" : "rule without password");
    }
    const int killed = asTheUser([&] {
        if (authenticate(kPassword) != errAuthorizationSuccess)
            return 1;
        return PrivilegeBackend::instance().executeWithPrivileges(
                   QStringLiteral("/bin/kill"), {QStringLiteral("-9"), QString::number(victim.pid())},
                   nullptr) == errAuthorizationSuccess
                   ? 0
                   : 2;
    });
    EXPECT_EQ(killed, 0);
    EXPECT_TRUE(ChildProcess::waitForProcessEnd(victim.pid(), 10000));
    victim.terminate(); // in case the kill failed
    // SIGKILL as the result shows that the backend's kill -9 ended the process.
    EXPECT_EQ(victim.waitForExit(), SIGKILL);
    EXPECT_TRUE(victim.endedBySignal());
}

TEST_F(SudoBackend, ACallerEndingOnceTheKillsStreamClosedLeavesTheKillDoneAndNoPasswordBehind)
{
    ChildProcess victim;
    ASSERT_TRUE(victim.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")}, QString()));
    writeRule(true);
    // An empty folder used for nothing else lets the last check take any entry for a leftover.
    const QString temporary = dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    QFile::setPermissions(temporary, QFileDevice::Permissions(0x7777));
    const int result = asTheUser([&] {
        // Set before the backend is first used in this body, so that its temporary files land in
        // the folder checked below.
        qputenv("TMPDIR", QFile::encodeName(temporary));
        if (authenticate(kPassword) != errAuthorizationSuccess)
            return 1;
        int stream = -1;
        if (PrivilegeBackend::instance().executeWithPrivileges(
                QStringLiteral("/bin/kill"), {QStringLiteral("-9"), QString::number(victim.pid())},
                &stream) != errAuthorizationSuccess)
            return 2;
        UniqueDescriptor owned(stream);
        // The stream ends when the command's side closes it. Returning right after leaves no time
        // for clean-up put off until later.
        readToEnd(owned.get()); // as the privileged tasks' kill waits; the process ends right after
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ChildProcess::waitForProcessEnd(victim.pid(), 10000));
    // Hidden entries are listed too, so a leftover whose name starts with a dot is found.
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "the askpass folder stayed";
    victim.terminate();
    victim.waitForExit();
}
