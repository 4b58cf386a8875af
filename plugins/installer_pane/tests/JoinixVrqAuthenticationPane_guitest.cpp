/*
 * Runs the enrollment pane against the fake client tool and a recording host, and checks what the
 * user sees, which commands ran and what the host was told. PaneRig ties these together. The usual
 * order is setScenario(), enter(), fill(), continueForward() and waitForRunEnd(); the wait is
 * needed because Continue returns while the run goes on in the background. Expected texts are
 * looked up by key, so a changed wording does not break a test.
 */
#include "plugins/installer_pane/ZUNOSecureTextField.h"
#include "plugins/installer_pane/tests/PaneRig.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace zuno;
using namespace zuno::plugins;
using namespace zuno::plugins::tests;

namespace {

// The path the pane knows its tool by; the rig runs the fake in its place. The link command and
// the log show this path, while commands() shows the fake's own path for createConf.
const QString kClientTool = QStringLiteral("/usr/local/zuno/bin/zuno");
// Must equal the VRQUrl of RigOptions::completeParameters(), since it is compared with what the
// pane passes to createConf.
const QString kUrl = QStringLiteral("https://vrq.example.test:8443/");

// With -n, ln does not follow an existing link at the target name; without it the new link would
// land inside the folder that link points at.
QStringList linkCommand(const PaneRig &rig)
{
    return {"/bin/ln", "-s", "-n", kClientTool, rig.binFolder + "/zuno"};
}

// isVisible() would be false for every widget while the window is not on screen; isHidden() tells
// whether the widget itself was hidden, so the pane need not be shown.
bool shown(const QWidget *widget)
{
    return !widget->isHidden();
}

// Needs all four widgets; false means that at least one is hidden.
bool credentialsShown(const JoinixVrqAuthenticationPane &pane)
{
    return shown(pane.username()) && shown(pane.password()) && shown(pane.usernamePrompt()) &&
           shown(pane.passwordPrompt());
}

bool progressShown(const JoinixVrqAuthenticationPane &pane)
{
    return shown(pane.progressIndicator()) && shown(pane.progressPrompt());
}

// Enters the pane, fills the fields with the scenario's credentials and presses Continue.
void enrollWith(PaneRig &rig, const EnrollmentScenario &scenario)
{
    rig.tool.setScenario(scenario);
    rig.enter();
    // These are fixed values that match the scenario's defaults. A scenario with another user or
    // password has to call fill() itself, as the log test does.
    rig.fill("user", "password");
    EXPECT_FALSE(rig.continueForward()) << "Continue starts the run and stays";
}

// The permission bits of path itself, as lstat() does not follow a link. A missing path gives 0,
// which equals none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Each row alters at most one thing in a complete set of parameters and says which createConf call
// must follow.
TEST(EnrollmentPane, PreparationFollowsTheParametersFile)
{
    const QVariantMap complete = RigOptions::completeParameters();
    // An invalid value, written {} in the table, removes the key, while an empty string is valid
    // and is stored. So "VRQUrl empty" and "VRQUrl missing" are different files.
    auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap parameters = complete;
        if (value.isValid())
            parameters.insert(key, value);
        else
            parameters.remove(key);
        return std::optional<QVariantMap>(parameters);
    };
    struct Case {
        const char *name;
        std::optional<QVariantMap> parameters;
        QStringList createConf; // empty: not run
    };
    // Only the URL decides whether createConf runs. -k is added just for a true
    // AllowInvalidCertificate, so a missing key keeps the certificate check on, and a missing
    // invitation does not stop the preparation.
    const QList<Case> cases{
        {"complete, certificate check on", complete, {"createConf", "-url", kUrl}},
        {"AllowInvalidCertificate true",
         with("AllowInvalidCertificate", true),
         {"createConf", "-k", "-url", kUrl}},
        {"AllowInvalidCertificate missing",
         with("AllowInvalidCertificate", {}),
         {"createConf", "-url", kUrl}},
        {"Invitation missing", with("Invitation", {}), {"createConf", "-url", kUrl}},
        {"VRQUrl empty", with("VRQUrl", QString("")), {}},
        {"VRQUrl missing", with("VRQUrl", {}), {}},
        {"file missing", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PaneRig rig(RigOptions{c.parameters});
        rig.enter();
        const bool prepared = !c.createConf.isEmpty();
        // The folder and the link come before the parameters matter, so both commands are expected
        // even in the rows without a usable file.
        QList<QStringList> expected{{"/bin/mkdir", "-p", rig.binFolder}, linkCommand(rig)};
        if (prepared)
            expected << QStringList{rig.tool.path()} + c.createConf; // the tool map points at the fake
        EXPECT_EQ(rig.commands(), expected);
        EXPECT_EQ(rig.pane->initialized(), prepared);
        // A failed preparation shows its message but leaves the fields in place and does not count
        // as a failed enrollment.
        EXPECT_EQ(rig.pane->status()->text(),
                  prepared ? QString() : PaneRig::text("EnrollmentFailedUnknownMsg"));
        EXPECT_TRUE(credentialsShown(*rig.pane));
        EXPECT_FALSE(progressShown(*rig.pane));
        EXPECT_FALSE(rig.pane->enrollmentFailed()) << "every entry clears the failure";
        EXPECT_EQ(rig.pane->mainPrompt()->text(), PaneRig::text("MainPrompt"));
        EXPECT_EQ(rig.pane->progressPrompt()->text(), PaneRig::text("ProgressPromptEnrolling"));

        // A second entry repeats the preparation only while it has not succeeded.
        rig.enter();
        // mid() drops the commands of the first entry. After a failed preparation the link is
        // tried again but not mkdir, as the folder exists by now; createConf still lacks its URL.
        const QList<QStringList> again = rig.commands().mid(expected.size());
        EXPECT_EQ(again, prepared ? QList<QStringList>{} : QList<QStringList>{linkCommand(rig)});
    }
}

TEST(EnrollmentPane, TheLinkToTheClientToolIsMadeOnlyInAFolder)
{
    {
        SCOPED_TRACE("an existing bin folder gets the link only");
        PaneRig rig;
        QDir().mkpath(rig.binFolder);
        rig.enter();
        ASSERT_GE(rig.commands().size(), 1);
        // Without the folder the first command would be mkdir, so ln in first place shows that
        // this step was skipped.
        EXPECT_EQ(rig.commands().first(), linkCommand(rig));
        EXPECT_EQ(QFileInfo(rig.binFolder + "/zuno").symLinkTarget(), kClientTool);
    }
    {
        SCOPED_TRACE("a link name pointing at a folder is not followed");
        PaneRig rig;
        const QString elsewhere = rig.root.path() + "/elsewhere";
        QDir().mkpath(elsewhere);
        QDir().mkpath(rig.binFolder);
        // The name is already taken by a link to a folder. ln must fail here: the old link keeps
        // its target and nothing appears in elsewhere.
        ASSERT_TRUE(QFile::link(elsewhere, rig.binFolder + "/zuno"));
        rig.enter();
        EXPECT_TRUE(QDir(elsewhere).isEmpty()) << QDir(elsewhere).entryList().join(", ").toStdString();
        EXPECT_EQ(QFileInfo(rig.binFolder + "/zuno").symLinkTarget(), elsewhere);
    }
}

TEST(EnrollmentPane, TheEnrollmentOutputDecidesTheOutcome)
{
    struct Case {
        const char *outcome;
        const char *statusKey; // null: success, no status
        bool credentials;
    };
    // The outcomes fall into three groups: success moves on, rejected credentials bring the fields
    // back for another try, and any other failure shows a message without the fields. In the mixed
    // outputs a 401 beats the computer_id, which beats a permission error.
    const QList<Case> cases{
        {"computer_id", nullptr, false},
        {"auth_required", "AuthenticationFailedMsg", true},
        {"error401", "AuthenticationFailedMsg", true},
        {"computer_id+error401", "AuthenticationFailedMsg", true},
        {"computer_id+permission", nullptr, false},
        {"permission", "EnrollmentFailedPermissionMsg", false},
        {"other", "EnrollmentFailedUnknownMsg", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.outcome);
        PaneRig rig;
        EnrollmentScenario scenario;
        scenario.outcome = c.outcome;
        enrollWith(rig, scenario);
        ASSERT_TRUE(rig.waitForRunEnd());
        const bool success = c.statusKey == nullptr;
        // createConf comes from entering the pane, the other two from Continue.
        EXPECT_EQ(rig.tool.verbs(), QStringList({"createConf", "checkVRQConnection", "enroll"}));
        EXPECT_EQ(rig.tool.recordedRuns().last(),
                  QStringList({"enroll", "-invitation", "INVITATION-0123456789", "-invitationPrompt"}));
        // The same in every row, because the script reads both answers before it prints its
        // outcome.
        EXPECT_EQ(rig.tool.recordedAnswers(), QByteArray("user\npassword\n"));
        EXPECT_EQ(rig.pane->status()->text(), success ? QString() : PaneRig::text(c.statusKey));
        EXPECT_EQ(rig.pane->enrollmentCompleted(), success);
        // Rejected credentials do not set the failure flag; with it set, Continue would leave the
        // pane instead of starting another run.
        EXPECT_EQ(rig.pane->enrollmentFailed(), !success && !c.credentials);
        EXPECT_EQ(credentialsShown(*rig.pane), c.credentials);
        // This concerns unsuccessful runs only; after a success either state of the progress
        // display passes.
        EXPECT_FALSE(progressShown(*rig.pane) && !success);
        EXPECT_EQ(rig.host.gotoNextCount, success ? 1 : 0);
        // first() and last() need a filled list, so an empty one ends the test here.
        ASSERT_FALSE(rig.host.nextEnabled.isEmpty());
        EXPECT_FALSE(rig.host.nextEnabled.first()) << "the run disables Next";
        EXPECT_TRUE(rig.host.nextEnabled.last());
    }
}

TEST(EnrollmentPane, TheServerCheckComesFirst)
{
    // Case does not matter, and neither does text after the sentence, such as the full stop.
    for (const char *check : {"The VRQ is available", "THE VRQ IS AVAILABLE", "the vrq is available."}) {
        SCOPED_TRACE(check);
        PaneRig rig;
        EnrollmentScenario scenario;
        scenario.check = check;
        enrollWith(rig, scenario);
        ASSERT_TRUE(rig.waitForRunEnd());
        // Index 0 is createConf. value() gives an empty list when there were fewer runs, so the
        // comparison fails without a crash.
        EXPECT_EQ(rig.tool.recordedRuns().value(1), QStringList({"checkVRQConnection", "-retry", "5"}));
        EXPECT_EQ(rig.tool.verbs().value(2), "enroll");
        EXPECT_TRUE(rig.pane->enrollmentCompleted());
    }
    {
        SCOPED_TRACE("server not accessible");
        PaneRig rig;
        EnrollmentScenario scenario;
        scenario.check = "Could not connect";
        enrollWith(rig, scenario);
        ASSERT_TRUE(rig.waitForRunEnd());
        // There is no enroll run: without an available server the credentials are not handed to
        // the tool.
        EXPECT_EQ(rig.tool.verbs(), QStringList({"createConf", "checkVRQConnection"}));
        EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("EnrollmentFailedVRQNotAccessibleMsg"));
        EXPECT_TRUE(rig.pane->enrollmentFailed());
        EXPECT_TRUE(rig.host.nextEnabled.last());
        EXPECT_FALSE(progressShown(*rig.pane));
        EXPECT_TRUE(rig.continueForward()) << "after a failure Continue leaves the pane";
    }
}

TEST(EnrollmentPane, RejectedCredentialsCanBeCorrected)
{
    PaneRig rig;
    EnrollmentScenario scenario;
    rig.tool.setScenario(scenario);
    rig.enter();
    // The scenario's defaults accept only "password", so the script answers this with a 401 error.
    rig.fill("user", "wrong");
    EXPECT_FALSE(rig.continueForward());
    ASSERT_TRUE(rig.waitForRunEnd());
    EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("AuthenticationFailedMsg"));
    EXPECT_TRUE(credentialsShown(*rig.pane));
    EXPECT_FALSE(progressShown(*rig.pane));

    rig.fill("user", "password");
    EXPECT_FALSE(rig.continueForward());
    ASSERT_TRUE(rig.waitForRunEnd());
    // createConf appears once, since a preparation that succeeded is not repeated, but the second
    // attempt checks the server again.
    EXPECT_EQ(rig.tool.verbs(),
              QStringList({"createConf", "checkVRQConnection", "enroll", "checkVRQConnection", "enroll"}));
    EXPECT_TRUE(rig.pane->enrollmentCompleted());
    // The rejected run must not have moved the host on.
    EXPECT_EQ(rig.host.gotoNextCount, 1);
}

// Each chunk of output is looked at on its own; a prompt left unanswered waits until the
// command's time-out ends the run.
TEST(EnrollmentPane, PromptsAreAnsweredPerChunk)
{
    struct Case {
        const char *prompts;
        const char *outcome;
        QByteArray answers;
        const char *statusKey;
    };
    // With "together" the single chunk gets only the user name, and the script waits for a
    // password that does not come. With "split" neither half is recognised and nothing is sent.
    // Both end at the time-out with the unknown failure; if their input were closed instead, the
    // script would print a 401 error and the status would be another one.
    const QList<Case> cases{
        {"separate", "computer_id", "user\npassword\n", nullptr},
        {"together", "computer_id", "user\n", "EnrollmentFailedUnknownMsg"},
        {"split", "computer_id", "", "EnrollmentFailedUnknownMsg"},
        {"none", "other", "", "EnrollmentFailedUnknownMsg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prompts);
        PaneRig rig;
        EnrollmentScenario scenario;
        scenario.prompts = c.prompts;
        scenario.outcome = c.outcome;
        enrollWith(rig, scenario);
        ASSERT_TRUE(rig.waitForRunEnd());
        EXPECT_EQ(rig.tool.recordedAnswers(), c.answers);
        EXPECT_EQ(rig.pane->status()->text(), c.statusKey ? PaneRig::text(c.statusKey) : QString());
    }
}

TEST(EnrollmentPane, ACommandThatHangsEndsAtItsTimeOut)
{
    // The second option turns the log on, where the time-out message is looked for.
    PaneRig rig(RigOptions{RigOptions::completeParameters(), true});
    EnrollmentScenario scenario;
    scenario.hang = "enroll";
    enrollWith(rig, scenario);
    ASSERT_TRUE(rig.waitForRunEnd());
    EXPECT_TRUE(
        rig.log().contains("JoinixVrqAuthentication plugin: Command timed out: " + kClientTool.toUtf8()));
    EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("EnrollmentFailedUnknownMsg"));
    EXPECT_TRUE(rig.pane->enrollmentFailed());
    EXPECT_TRUE(rig.host.nextEnabled.last());
}

TEST(EnrollmentPane, LeavingThePane)
{
    PaneRig rig;
    EnrollmentScenario scenario;
    // The hanging check keeps the run going while the test presses Return and asks to go back.
    scenario.hang = "checkVRQConnection";
    rig.tool.setScenario(scenario);
    rig.enter();
    EXPECT_TRUE(rig.pane->shouldExitPane(installer::InstallerDirectionBackward)) << "waiting for credentials";

    // One empty field is enough to refuse, whichever it is; the next lines try the other.
    rig.fill("user", "");
    EXPECT_FALSE(rig.continueForward());
    EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("IncompleteFieldsMsg"));
    rig.fill("", "password");
    EXPECT_FALSE(rig.continueForward());
    EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("IncompleteFieldsMsg"));
    EXPECT_FALSE(rig.pane->isEnrolling());
    EXPECT_EQ(rig.tool.verbs(), QStringList{"createConf"}) << "an incomplete Continue starts nothing";

    rig.fill("user", "password");
    EXPECT_FALSE(rig.continueForward());
    EXPECT_TRUE(rig.pane->isEnrolling());
    QTest::keyClick(rig.pane->password(), Qt::Key_Return);
    // Going back is allowed in each state tried here: before a run, during one and after a
    // failure. Only Continue is held back.
    EXPECT_TRUE(rig.pane->shouldExitPane(installer::InstallerDirectionBackward)) << "during a run";
    ASSERT_TRUE(rig.waitForRunEnd());
    EXPECT_EQ(rig.tool.verbs(), QStringList({"createConf", "checkVRQConnection"}))
        << "Return during the run starts no second one";
    EXPECT_TRUE(rig.pane->enrollmentFailed());
    // The hanging check printed nothing, so its time-out is reported as a server that cannot be
    // reached.
    EXPECT_EQ(rig.pane->status()->text(), PaneRig::text("EnrollmentFailedVRQNotAccessibleMsg"));
    EXPECT_TRUE(rig.pane->shouldExitPane(installer::InstallerDirectionBackward)) << "after a failure";
}

TEST(EnrollmentPane, ReturnActsAsContinueOnlyWhileWaitingForCredentials)
{
    PaneRig rig;
    EnrollmentScenario scenario;
    // Makes the run end in a failure, the first of the two states in which Return has to be
    // ignored.
    scenario.check = "Could not connect";
    rig.tool.setScenario(scenario);
    rig.enter();
    rig.fill("user", "password");
    QTest::keyClick(rig.pane->password(), Qt::Key_Return);
    EXPECT_TRUE(rig.pane->isEnrolling()) << "Return starts the run";
    ASSERT_TRUE(rig.waitForRunEnd());
    EXPECT_EQ(rig.tool.verbs(), QStringList({"createConf", "checkVRQConnection"}));
    ASSERT_TRUE(rig.pane->enrollmentFailed());

    QTest::keyClick(rig.pane->password(), Qt::Key_Return);
    EXPECT_FALSE(rig.pane->isEnrolling()) << "ignored after a failure";
    EXPECT_EQ(rig.tool.verbs().size(), 2);

    // Entering again clears the failure; a completed enrollment ignores Return too.
    scenario.check = "The VRQ is available";
    rig.tool.setScenario(scenario);
    rig.enter();
    // Key_Enter is the key of the number pad and must act like Return. The fields are not filled
    // again, so entering the pane has to keep their text.
    QTest::keyClick(rig.pane->password(), Qt::Key_Enter);
    ASSERT_TRUE(rig.waitForRunEnd());
    ASSERT_TRUE(rig.pane->enrollmentCompleted());
    // Counted after the completed run, so a run started by the next key would show as a
    // difference.
    const int runs = rig.tool.verbs().size();
    QTest::keyClick(rig.pane->password(), Qt::Key_Return);
    EXPECT_FALSE(rig.pane->isEnrolling()) << "ignored after completion";
    EXPECT_EQ(rig.tool.verbs().size(), runs);
}

TEST(EnrollmentPane, ARunThatEndsAfterTheUserWentBackLeavesTheHostAlone)
{
    PaneRig rig;
    enrollWith(rig, EnrollmentScenario{});
    EXPECT_TRUE(rig.pane->shouldExitPane(installer::InstallerDirectionBackward));
    // Plays a host that shows another page while the run is still going.
    rig.host.current = false;
    ASSERT_TRUE(rig.waitForRunEnd());
    EXPECT_TRUE(rig.pane->enrollmentCompleted());
    // The pane keeps the result but must not move a host that the user has already taken
    // elsewhere.
    EXPECT_EQ(rig.host.gotoNextCount, 0);

    // Back on the pane, Continue leaves it.
    rig.host.current = true;
    // Completion survives a new entry, unlike a failure, so Continue leaves at once and does not
    // enroll a second time.
    rig.enter();
    EXPECT_TRUE(rig.continueForward());
}

TEST(EnrollmentPane, TheLogIsWrittenOnlyWithTheMarker)
{
    {
        SCOPED_TRACE("no marker");
        PaneRig rig;
        enrollWith(rig, EnrollmentScenario{});
        ASSERT_TRUE(rig.waitForRunEnd());
        // Not even the folder of the log may be made.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(rig.logPath()).path()));
    }
    PaneRig rig(RigOptions{RigOptions::completeParameters(), true});
    EnrollmentScenario scenario;
    // Unusual values, so a match in the log can only come from the credentials.
    scenario.user = "alice.enroller";
    scenario.password = "pw-Secr3t!";
    rig.tool.setScenario(scenario);
    rig.enter();
    rig.fill("alice.enroller", "pw-Secr3t!");
    // Types one printable key, which the log must show as redacted. The text is then set again,
    // because the x would spoil the password.
    QTest::keyClicks(rig.pane->password(), "x");
    rig.pane->password()->setText("pw-Secr3t!");
    QTest::keyClick(rig.pane->password(), Qt::Key_Return);
    ASSERT_TRUE(rig.waitForRunEnd());
    ASSERT_TRUE(rig.pane->enrollmentCompleted());

    const QByteArray log = rig.log();
    // These texts must occur in this order, though other lines may stand between them. The
    // credentials and the invitation appear nowhere, while Return is logged as it is, since it
    // reveals nothing.
    const QStringList expected{
        "didEnterPane",
        "RunCommand: /bin/mkdir withParams: (-p, " + rig.binFolder + ")",
        "RunCommand completed with result code -1, output: ",
        "RunCommand: /bin/ln withParams: (-s, -n, " + kClientTool + ", " + rig.binFolder + "/zuno)",
        "Creating the configuration file",
        "RunCommand: " + kClientTool + " withParams: (createConf, -url, " + kUrl + ")",
        "Howdy: modifier=0, key=<redacted>, isRepeat=NO",
        "Howdy: modifier=0, key=\r, isRepeat=NO",
        "The enter key was hit",
        "Processing next pane",
        "shouldExitPane",
        "_enrollmentFailed=NO, _enrollmentCompleted=NO",
        "Enrolling in background",
        "Checking the VRQ availability",
        "Progress indicator started",
        "RunCommand: " + kClientTool + " withParams: (checkVRQConnection, -retry, 5)",
        "receivedStdout: The VRQ is available",
        "tryEnrollWithCredentials",
        "Progress indicator started",
        "Joinix package from VRQ enrolling with credentials",
        "Starting enrollment",
        "RunCommand: " + kClientTool + " withParams: (enroll, -invitation, <redacted>, -invitationPrompt)",
        "receivedStdout: VRQ Username: ",
        "receivedStdout: VRQ Password: ",
        "receivedStdout: <computer_id>42</computer_id>",
        "Progress indicator stopped",
        "Processing next pane",
        "_enrollmentFailed=NO, _enrollmentCompleted=YES",
        "Going to next window",
    };
    // The search goes on from the start of the last match, not its end, so two equal neighbours in
    // the list would match the same line. Repeated texts such as "Progress indicator started" have
    // others between them. A missing text leaves the position alone, and the rest is still
    // checked.
    qsizetype from = 0;
    for (const QString &text : expected) {
        const qsizetype at = log.indexOf("JoinixVrqAuthentication plugin: " + text.toUtf8(), from);
        EXPECT_GE(at, 0) << "missing in order: " << text.toStdString() << "\n" << log.toStdString();
        if (at >= 0)
            from = at;
    }
    for (const char *secret : {"alice.enroller", "pw-Secr3t!", "INVITATION-0123456789"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    // Only the owner may read the log or enter its folder.
    EXPECT_EQ(modeOf(rig.logPath()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(rig.logPath()).path()), mode_t(0700));
}

TEST(EnrollmentPane, AMissingStringsTableShowsTheKeys)
{
    // The third option leaves the strings table out; each text then falls back to its key, in the
    // title, the labels and the status alike.
    PaneRig rig(RigOptions{RigOptions::completeParameters(), false, false});
    EXPECT_EQ(rig.pane->title(), "PaneTitle");
    rig.enter();
    EXPECT_EQ(rig.pane->mainPrompt()->text(), "MainPrompt");
    EXPECT_EQ(rig.pane->usernamePrompt()->text(), "UsernamePrompt");
    rig.fill("user", "");
    rig.continueForward();
    EXPECT_EQ(rig.pane->status()->text(), "IncompleteFieldsMsg");
}

TEST(EnrollmentPane, DestroyingThePaneEndsItsRun)
{
    PaneRig rig;
    EnrollmentScenario scenario;
    scenario.hang = "checkVRQConnection";
    enrollWith(rig, scenario);
    // Waits until the command has really started and noted its id. Destroying the pane earlier
    // would not show that a running command is ended.
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return rig.tool.hasSleeper(); }));
    QElapsedTimer elapsed;
    elapsed.start();
    // The fake would sleep for 300 seconds, so returning within 1000 milliseconds proves that the
    // pane ends the command.
    rig.pane.reset();
    EXPECT_LT(elapsed.elapsed(), 1000) << "the command is ended, not waited out";
}
