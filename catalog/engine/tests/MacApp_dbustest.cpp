// The App Store app item against the daemon's stand-in: the store link, the invitation
// prompt and its retry, the failures, and the enabling step under the item's timer.

#include "catalog/engine/MacApp.h"

#include "catalog/engine/tests/ItemBusFixture.h"
#include "testing/FakeUrlOpener.h"

#include <QPushButton>

namespace ovane::testing {
namespace {

using AppTest = ItemBusTest;

const QString Invitation = QStringLiteral("https://vpp.example.test/invite?id=7");

std::shared_ptr<MacApp> app(qint64 id, const QString &more = {})
{
    auto item = MacApp::fromUrl(QStringLiteral("ovane://showapp?entity=app&product=%1").arg(id) + more);
    item->setName(QStringLiteral("Pages"));
    return item;
}

FakeResponse invitationNeeded(const QString &link)
{
    QVariantMap keys = {{dl::ErrorCodeKey, dl::VppInvitationNeededCode},
                        {dl::ErrorKey, error(dl::CoreErrorsDomain, 4004, QStringLiteral("Not invited"))}};
    if (!link.isNull())
        keys.insert(dl::RedirectURLKey, link);
    return answer(dl::ErrorResponse, keys);
}

TEST_F(AppTest, AnInstalledAppIsRemoved)
{
    const auto item = follow(app(7, QStringLiteral("&installed=true")));
    item->run();
    ASSERT_TRUE(ends());
    EXPECT_TRUE(labels().contains(QStringLiteral("Removing Pages...")));
    ASSERT_TRUE(requestsDelivered());
    const auto sent = requests(dl::ProcessProfileRequest, dl::AppEntity);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().userInfo.value(dl::CurrentlyInstalledKey), QStringLiteral("1"));
    EXPECT_EQ(item->parseErrorMessage(), QString());
}

TEST_F(AppTest, TheInvitationPromptLoadsTheLinkAndTheRetryAfterASecondRefusalFails)
{
    setSystemVersion("10.9.5");
    const auto item = follow(app(7));
    script(*item, {answer(dl::MessageReceivedResponse), invitationNeeded(Invitation)});
    auto *panel = services.dialog_panel();
    item->run();
    EXPECT_EQ(item->percentComplete(), 100.0);
    ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
    EXPECT_EQ(panel->headingHolder(), QStringLiteral("Invitation Not Yet Accepted"));
    EXPECT_TRUE(item->isExecuting()) << "while the prompt is up";
    panel->button()->click();
    ASSERT_TRUE(waitUntil([&] { return services.mainPlugin->pages() == QStringList{Invitation}; }));
    EXPECT_EQ(row().pendings, 1);
    EXPECT_TRUE(item->waitingForVpp());
    EXPECT_FALSE(row().ended);
    EXPECT_EQ(item->percentComplete(), 100.0);

    // The toolbar's home button runs it again; the daemon still asks for the invitation.
    item->run();
    ASSERT_TRUE(ends());
    EXPECT_FALSE(panel->isActive()) << "no second prompt";
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().value("heading"), QStringLiteral("App Installation Failed"));
    EXPECT_EQ(notices().first().value("message"),
              QStringLiteral("Pages could not be installed.\n\nNot invited"));
    EXPECT_EQ(item->parseErrorMessage(), QStringLiteral("Not invited"));
    EXPECT_FALSE(item->waitingForVpp());
    EXPECT_EQ(item->percentComplete(), 100.0);
    EXPECT_EQ(requests(dl::ProcessProfileRequest).size(), 2);
}

TEST_F(AppTest, AnInvitationOnOlderSystemsOpensInTheBrowserAndOneWithoutALinkFails)
{
    zuno::testing::FakeUrlOpener browser;
    setSystemVersion("10.8.5");
    auto *panel = services.dialog_panel();

    const auto legacy = follow(app(7));
    script(*legacy, {invitationNeeded(Invitation)});
    legacy->run();
    ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
    EXPECT_TRUE(panel->messageHolder().contains(QStringLiteral("web browser")));
    panel->button()->click();
    ASSERT_TRUE(ends(0));
    EXPECT_EQ(browser.opened(), QList<QUrl>{QUrl(Invitation)});
    EXPECT_EQ(legacy->parseErrorMessage(), QStringLiteral("Pages could not be installed."));
    EXPECT_EQ(row(0).pendings, 0);

    const auto unlinked = follow(app(8));
    script(*unlinked, {invitationNeeded(QString())});
    unlinked->run();
    ASSERT_TRUE(ends(1));
    EXPECT_FALSE(panel->isActive());
    ASSERT_EQ(notices().size(), 1);
    EXPECT_EQ(notices().first().value("message"),
              QStringLiteral("Pages could not be installed.\n\nNot invited"));
    EXPECT_EQ(unlinked->parseErrorMessage(), QStringLiteral("Not invited"));
}

TEST_F(AppTest, AStoreLinkOpensInTheStoreApplication)
{
    const struct {
        QString link;
        QString opened;
    } cases[] = {
        {"https://apps.example.test/app/pages/id361309726?ref=https://vrq.example.test",
         "macappstores://apps.example.test/app/pages/id361309726?ref=macappstores://vrq.example.test"},
        {"itms-apps://apps.example.test/app/id361309726", "itms-apps://apps.example.test/app/id361309726"},
    };
    qint64 id = 7;
    int index = 0;
    for (const auto &c : cases) {
        const auto item = follow(app(id++));
        script(*item, {answer(dl::ErrorResponse, {{dl::RedirectURLKey, c.link}, {dl::ErrorCodeKey, 0}})});
        item->run();
        ASSERT_TRUE(ends(index)) << c.link.toStdString();
        EXPECT_EQ(openTool.recordedRuns().value(index),
                  (QStringList{QStringLiteral("-b"), QStringLiteral("com.apple.appstore"), c.opened}));
        ++index;
    }
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(AppTest, APolicyErrorFailsTheRowWithoutAKill)
{
    const auto item = follow(app(7));
    script(*item, {answer(dl::MessageReceivedResponse),
                   answer(dl::PolicyErrorResponse, {{dl::ErrorKey, error(dl::TaskErrorsDomain, 1)}})});
    item->run();
    ASSERT_TRUE(ends());
    EXPECT_EQ(
        item->parseErrorMessage(),
        QStringLiteral("The operation couldn\u2019t be completed. (com.zunosoftware.task.errors error 1.)"));
    EXPECT_TRUE(notices().isEmpty());
    ASSERT_TRUE(requestsDelivered());
    EXPECT_TRUE(requests(dl::KillRequest).isEmpty());
}

TEST_F(AppTest, TheResponseTimerGuardsTheEnablingStep)
{
    daemon->silent(FakeManagementDaemon::key(dl::ConfigProfileEntity, dl::EnableUserLevelMdmRequest));
    const auto item = follow(app(7, QStringLiteral("&enableUserLevelMdm=true")));
    item->run();
    clock.advance(10'000);
    ASSERT_TRUE(row().ended) << "a silent daemon ends the item, and so the queue goes on";
    ASSERT_TRUE(row().error.has_value());
    EXPECT_EQ(row().error->code(), ItemTimeoutErrorCode);
    ASSERT_TRUE(requestsDelivered());
    EXPECT_EQ(requests(dl::EnableUserLevelMdmRequest).size(), 1);
    EXPECT_TRUE(requests(dl::ProcessProfileRequest).isEmpty());
}

} // namespace
} // namespace ovane::testing
