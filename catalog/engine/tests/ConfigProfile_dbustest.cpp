// The configuration profile item and its user-level MDM enabler against the daemon's stand-in
// and the fake agent.

#include "catalog/engine/ConfigProfile.h"

#include "catalog/engine/tests/ItemBusFixture.h"

#include <QPushButton>

namespace ovane::testing {
namespace {

using ProfileTest = ItemBusTest;

const QString ProfileLink = QStringLiteral("ovane://showprofile?entity=configprofile&product=%1");
// An error without a description of its own is told by its domain and code in this form; the old
// system version below ends with it.
const QString CoreErrorText =
    QStringLiteral("The operation couldn\u2019t be completed. (com.zunosoftware.core.errors error -1.)");
const QString EnablingFailedText = QStringLiteral("Management for your account could not be enabled.");

// "more" is appended to the link as it is, so it has to begin with "&". The item is not yet
// followed: the tests pass it to follow() before they run it, as row() and ends() count followed
// items.
std::shared_ptr<ConfigProfile> profile(qint64 id, const QString &more = {},
                                       const QString &name = QStringLiteral("Wi-Fi"))
{
    auto item = ConfigProfile::fromUrl(ProfileLink.arg(id) + more);
    item->setName(name);
    return item;
}

TEST_F(ProfileTest, TurnsPendingOnceWhenTheDaemonReportsItsStart)
{
    const FakeResponse output = answer(dl::OutputDataResponse, {{dl::DataKey, QStringLiteral("line\n")}});
    // The first case has several answers that could each turn the row pending; the second shows
    // that OutputData does so without a Started before it.
    const struct {
        const char *what;
        QString link;
        QList<FakeResponse> responses;
        // Sent as text: "1" for the link that says installed=true, "0" for the one without it. The
        // status texts change with it, from installing to removing.
        QString currentlyInstalled;
        QStringList texts; // the status texts of the request
        bool timerStopped; // only a start or a receipt stops it
    } cases[] = {
        {"Started, then OutputData twice",
         {},
         {answer(dl::MessageReceivedResponse), answer(dl::StartedResponse, {{dl::ProcessIdKey, 4242}}),
          output, output},
         "0",
         {"Requesting the profile Wi-Fi...", "Installing Wi-Fi...", "Installing Wi-Fi..."},
         true},
        {"OutputData alone, for an installed profile",
         "&installed=true",
         {output},
         "1",
         {"Removing the profile Wi-Fi...", "Removing the profile Wi-Fi..."},
         false},
    };
    // Each case takes a fresh id, so that its script and its requests are not mixed up with those
    // of an earlier item; index follows the rows in the order the items were added.
    qint64 id = 5;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = follow(profile(id, c.link));
        script(*item, c.responses);
        const qsizetype before = labels().size() + 1; // after "Gathering information..."
        item->run();
        // Compares everything written since the start of this case, so a missing text or one out
        // of order keeps the wait from succeeding.
        ASSERT_TRUE(waitUntil([&] { return labels().mid(before) == c.texts; }))
            << labels().join(" | ").toStdString();
        EXPECT_EQ(row(index).pendings, 1);
        EXPECT_FALSE(row(index).ended);
        EXPECT_TRUE(item->isExecuting());
        EXPECT_EQ(item->feedbackTimerRunning(), !c.timerStopped);
        EXPECT_EQ(item->percentComplete(), 100.0) << "an indeterminate bar";
        ASSERT_TRUE(requestsDelivered());
        EXPECT_EQ(requests(dl::ProcessProfileRequest).last().userInfo.value(dl::CurrentlyInstalledKey),
                  c.currentlyInstalled);
        // No Finished is scripted, so the item would stay running into the next case if it were
        // not ended here.
        item->complete();
        ++id;
        ++index;
    }
}

TEST_F(ProfileTest, FinishedCompletesThreeSecondsLaterAndRefreshesThePage)
{
    // The daemon's own answers: MessageReceived, Started, OutputData, Finished.
    const auto item = follow(profile(5));
    item->run();
    ASSERT_TRUE(ends());
    // The time is the test clock's, so the figure is exact and does not depend on how fast the
    // machine is.
    EXPECT_EQ(clock.monotonicMs(), 3000) << "the end comes 3 s after Finished";
    EXPECT_FALSE(row().error.has_value());
    EXPECT_EQ(item->parseErrorMessage(), QString()) << "succeeded";
    EXPECT_EQ(row().pendings, 1);
    EXPECT_FALSE(item->isExecuting());
    // The label's clearing and the page's refresh may come after the row has ended, hence a wait
    // and not a plain check.
    EXPECT_TRUE(waitUntil([&] { return labelClears == 1 && services.mainPlugin->refreshes == 1; }));
    EXPECT_EQ(labels().last(), QStringLiteral("Cleaning up..."));
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(ProfileTest, FailuresEndTheRowWithTheirText)
{
    // The reason is picked in steps: the message sent with the response, else the error's own
    // description, else its domain and code. The Error cases put up a notice; the PolicyError ends
    // the row without one.
    const struct {
        const char *what;
        QString name;
        FakeResponse response;
        QString notice; // the message of the error notice; null: none
        QString failure;
    } cases[] = {
        {"Error with a message", "Wi-Fi",
         answer(dl::ErrorResponse, {{dl::ErrorMsgKey, QStringLiteral("The profile is damaged")},
                                    {dl::ErrorKey, error(dl::CoreErrorsDomain, -1)}}),
         "Wi-Fi could not be installed.", "The profile is damaged"},
        {"Error without a message, for an unnamed item", "",
         answer(dl::ErrorResponse,
                {{dl::ErrorKey, error(dl::CoreErrorsDomain, 7, QStringLiteral("No such profile"))}}),
         "This item could not be installed.", "No such profile"},
        {"PolicyError", "Wi-Fi",
         answer(dl::PolicyErrorResponse, {{dl::ErrorKey, error(dl::TaskErrorsDomain, 1)}}), QString(),
         QStringLiteral("The operation couldn\u2019t be completed. (com.zunosoftware.task.errors error 1.)")},
    };
    qint64 id = 5;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = follow(profile(id++, {}, c.name));
        script(*item, {answer(dl::MessageReceivedResponse), c.response});
        // Notices pile up over the cases, so the count before the run marks where this case's own
        // begin.
        const qsizetype noticesBefore = notices().size();
        item->run();
        ASSERT_TRUE(ends(index++));
        EXPECT_EQ(item->parseErrorMessage(), c.failure);
        const auto shown = notices().mid(noticesBefore);
        // Null and empty differ here: QString() says that no notice may appear.
        if (c.notice.isNull()) {
            EXPECT_TRUE(shown.isEmpty());
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().value("heading"), QStringLiteral("Profile Installation Failed"));
            EXPECT_EQ(shown.first().value("message"), c.notice + "\n\n" + c.failure) << "and why, as the row";
        }
    }
    // Requests still on their way would make the empty list below meaningless, so their delivery
    // is awaited first.
    ASSERT_TRUE(requestsDelivered());
    EXPECT_TRUE(requests(dl::KillRequest).isEmpty()) << "no Kill: it would end another row's policy";
}

TEST_F(ProfileTest, NoAnswerEndsWithErrorTwentyAndALaterFinishedRefreshesThePage)
{
    const auto item = follow(profile(5));
    // Silences just this pair of entity and request type, so the item gets no answer that could
    // stop its timer.
    daemon->silent(FakeManagementDaemon::key(dl::ConfigProfileEntity, dl::ProcessProfileRequest));
    item->run();
    // Stops 1 ms short of the limit; the next step makes 60,000 ms, which pins the timeout to one
    // minute exactly.
    clock.advance(59'999);
    EXPECT_FALSE(row().ended);
    clock.advance(1);
    ASSERT_TRUE(row().ended);
    ASSERT_TRUE(row().error.has_value());
    EXPECT_EQ(row().error->code(), ItemTimeoutErrorCode);
    // The timed-out item goes on listening. Without that the late Finished below would not reach
    // it, and the page would keep showing the state from before the installation.
    EXPECT_TRUE(item->isRegistered());
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->refreshes == 1; }));

    ASSERT_TRUE(requestsDelivered());
    // The answer is built from the item's own request, so that it is taken as the answer to it.
    respond(requests(dl::ProcessProfileRequest).first().userInfo, dl::FinishedResponse);
    EXPECT_TRUE(waitUntil([&] { return services.mainPlugin->refreshes == 2; })) << "finishedAfterCancel";
    // The second refresh must not bring a second ending: the queue was told once, at the timeout.
    EXPECT_EQ(queue.endings, 1);
}

TEST_F(ProfileTest, TheSystemVersionDecidesBetweenNoRunAPromptAndEnablingAtOnce)
{
    // With this sentence as the output the enabling succeeds; the next test shows another output
    // failing it.
    agent->setMdmOutput(dl::MdmEnrolledSentence);
    enum Click { None, Main, Second };
    // On 10.6.8 the item fails before any request. On 10.9.5 enabling asks the user first, and the
    // second button cancels the item while the main one goes on. On 10.10.5 enabling starts
    // without a prompt.
    const struct {
        QString version;
        bool enabling;
        Click click;
        bool prompt;
        bool enabled;    // the enable request went out, and the profile's after it
        QString notice;  // the heading of the error notice; null: none
        QString failure; // null: the item goes on
    } cases[] = {
        {"10.6.8", false, None, false, false, "Profile Not Supported", CoreErrorText},
        {"10.9.5", true, Second, true, false, "Profile Installation Failed", "Cancelled"},
        {"10.9.5", true, Main, true, true, QString(), QString()},
        {"10.10.5", true, None, false, true, QString(), QString()},
    };
    auto *panel = services.dialog_panel();
    qint64 id = 5;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version.toStdString() << " click " << c.click);
        setSystemVersion(c.version);
        const auto item =
            follow(profile(id, c.enabling ? QStringLiteral("&enableUserLevelMdm=true") : QString()));
        const qsizetype noticesBefore = notices().size();
        const qsizetype enablesBefore = requests(dl::EnableUserLevelMdmRequest).size();
        item->run();
        // Checked without waiting: a prompt has to be up by the time run() returns.
        ASSERT_EQ(panel->isActive(), c.prompt);
        if (c.prompt) {
            EXPECT_EQ(panel->headingHolder(), QStringLiteral("Management Is Not Enabled for Your Account"));
            EXPECT_EQ(labels().last(), QStringLiteral("Waiting for your answer..."));
            (c.click == Main ? panel->button() : panel->canelButton())->click();
        }
        if (c.enabled) {
            // The profile's request follows the enabling's success, so seeing it posted for this
            // id shows that both steps were gone through. The id keeps an earlier case's request
            // from being taken for it.
            ASSERT_TRUE(daemon->waitForPost([&](const auto &post) {
                return post.userInfo.value(dl::EntityIdKey) == id &&
                       post.userInfo.value(dl::RequestTypeKey) == dl::ProcessProfileRequest;
            }));
            EXPECT_TRUE(item->userLevelMdmEnabled());
        } else {
            ASSERT_TRUE(row(index).ended);
            EXPECT_EQ(item->parseErrorMessage(), c.failure);
        }
        ASSERT_TRUE(requestsDelivered());
        // The count is compared with the one before the run: one more where enabling was allowed,
        // none after a refusal or on the old system.
        EXPECT_EQ(requests(dl::EnableUserLevelMdmRequest).size(), enablesBefore + (c.enabled ? 1 : 0));
        const auto shown = notices().mid(noticesBefore);
        EXPECT_EQ(shown.isEmpty() ? QString() : shown.first().value("heading").toString(), c.notice);
        // Also lets the rows that go on reach their end, so that the next case does not start
        // beside a running item.
        ASSERT_TRUE(ends(index++));
        ++id;
    }
    // Only the two that enabled asked for their profile.
    EXPECT_EQ(requests(dl::ProcessProfileRequest).size(), 2);
}

TEST_F(ProfileTest, TheEnablersAnswerEndsTheItemOrSendsItsRequestTenSecondsLater)
{
    const struct {
        const char *what;
        QString mdmOutput;
        bool enabled;
    } cases[] = {
        {"Finished", dl::MdmEnrolledSentence, true},
        {"Error", QStringLiteral("MDM enrollment failed"), false},
    };
    qint64 id = 5;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        agent->setMdmOutput(c.mdmOutput);
        const qsizetype noticesBefore = notices().size();
        const auto item = follow(profile(id, QStringLiteral("&enableUserLevelMdm=true")));
        item->run();
        ASSERT_TRUE(ends(index++));
        ASSERT_TRUE(requestsDelivered());
        const auto enables = requests(dl::EnableUserLevelMdmRequest);
        ASSERT_FALSE(enables.isEmpty());
        // User-level management belongs to an account, so the request must name the user this
        // process runs as.
        EXPECT_EQ(enables.last().userInfo.value(dl::UsernameKey), zuno::platform::currentUserName());
        const auto profiles = requests(dl::ProcessProfileRequest);
        EXPECT_EQ(item->userLevelMdmEnabled(), c.enabled);
        if (c.enabled) {
            ASSERT_FALSE(profiles.isEmpty());
            // The post times are in the test clock's milliseconds: the item leaves ten seconds
            // between the enable request and its own.
            EXPECT_EQ(profiles.last().timeMs - enables.last().timeMs, 10'000);
            EXPECT_EQ(item->parseErrorMessage(), QString());
        } else {
            // The one request is from the case before, whose enabling succeeded; this item must
            // not add its own.
            EXPECT_EQ(profiles.size(), 1) << "none for this item";
            EXPECT_EQ(item->parseErrorMessage(), EnablingFailedText) << "not the daemon's text";
            ASSERT_EQ(notices().size(), noticesBefore + 1);
            EXPECT_EQ(
                notices().last().value("message"),
                QStringLiteral("Wi-Fi could not be installed: management for your user account could not "
                               "be enabled."));
        }
        // The enabler stops listening on its response worker just after it told the item.
        EXPECT_TRUE(waitUntil([&] { return !item->userLevelMdmInstaller()->isRegistered(); }));
        ++id;
    }
}

TEST_F(ProfileTest, TheEnablerTakesOnlyItsOwnAnswerWhileItsItemRuns)
{
    // The daemon keeps quiet about the enabling, so the test can send each answer itself and
    // choose their order.
    daemon->silent(FakeManagementDaemon::key(dl::ConfigProfileEntity, dl::EnableUserLevelMdmRequest));
    const QVariantMap policyRequest =
        dl::ZUNODaemonMessages::request(dl::PolicyEntity, 12, dl::TriggerPolicyRequest);

    // A policy's Finished is not the enabling's; the enabling's MessageReceived behind it stops
    // the item's timer, and its Finished lets the item send its request.
    const auto item = follow(profile(5, QStringLiteral("&enableUserLevelMdm=true")));
    item->run();
    ASSERT_TRUE(requestsDelivered());
    const QVariantMap enableRequest = requests(dl::EnableUserLevelMdmRequest).first().userInfo;
    EXPECT_TRUE(item->feedbackTimerRunning()) << "the item's timer guards the enabling";
    respond(policyRequest, dl::FinishedResponse);
    respond(enableRequest, dl::MessageReceivedResponse);
    // The stopped timer shows that MessageReceived was handled. It was sent after the policy's
    // Finished, so that one had its chance too, and the missing profile request below then means
    // it was ignored.
    ASSERT_TRUE(waitUntil([&] { return !item->feedbackTimerRunning(); }));
    ASSERT_TRUE(requestsDelivered());
    EXPECT_TRUE(requests(dl::ProcessProfileRequest).isEmpty());
    respond(enableRequest, dl::FinishedResponse);
    ASSERT_TRUE(daemon->waitForPost([](const auto &post) {
        return post.userInfo.value(dl::RequestTypeKey) == dl::ProcessProfileRequest;
    }));
    ASSERT_TRUE(ends(0));

    // An item that timed out while enabling takes no late Finished: its row has failed.
    const auto late = follow(profile(6, QStringLiteral("&enableUserLevelMdm=true")));
    late->run();
    // Runs the whole minute of the feedback timer, so the row has ended before the enabling's
    // answer comes.
    clock.advance(60'000);
    ASSERT_TRUE(row(1).ended);
    EXPECT_EQ(row(1).error->code(), ItemTimeoutErrorCode);
    respond(enableRequest, dl::FinishedResponse);
    // Waits until the enabler has stopped listening, so the count below is taken after the late
    // answer and not ahead of it.
    ASSERT_TRUE(waitUntil([&] { return !late->userLevelMdmInstaller()->isRegistered(); }));
    ASSERT_TRUE(requestsDelivered());
    // The one request is the first item's.
    EXPECT_EQ(requests(dl::ProcessProfileRequest).size(), 1) << "nothing for the ended item";
}

} // namespace
} // namespace ovane::testing
