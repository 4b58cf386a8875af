#include "catalog/engine/OVDeployableObject.h"

#include "catalog/engine/ZUNOPolicyTrigger.h"

#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace ovane {
namespace {

// A store item whose system age the test chooses.
class InvitedItem : public OVDeployableObject {
public:
    explicit InvitedItem(bool legacy) : m_legacy(legacy) {}
    void giveRedirect(const QString &link)
    {
        setExecuting(true);
        // The link comes with the daemon's "Error" answer.
        zunoDaemonResponse({{QStringLiteral("ResponseType"), QStringLiteral("Error")},
                            {QStringLiteral("EntityType"), entityType()},
                            {QStringLiteral("RequestType"), requestType()},
                            {QStringLiteral("EntityId"), entityId()},
                            {QStringLiteral("RedirectURL"), link}});
    }

protected:
    bool tenEightOrBelow() const override { return m_legacy; }

private:
    bool m_legacy;
};

TEST(OVDeployableObjectPrompt, VolumePurchasePromptIsAnsweredThroughThePanel)
{
    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeAppServices services;
    struct Case {
        bool legacy;
        bool mainButton;
        QString message; // the start of the prompt's text
        bool waiting;
        QString errorMsg;
    };
    const Case cases[] = {
        {false, true, QStringLiteral("This item is assigned"), true, QString()},
        {false, false, QStringLiteral("This item is assigned"), false, QStringLiteral("Cancelled")},
        {true, false, QStringLiteral("This item is assigned"), false, QStringLiteral("Cancelled")},
    };
    auto *panel = services.dialog_panel();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "legacy " << c.legacy << ", main button " << c.mainButton);
        auto item = std::make_shared<InvitedItem>(c.legacy);
        item->giveRedirect(QStringLiteral("https://vpp.example/invite"));
        bool ended = false;
        item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &error) { ended = !error; });
        item->promptForVpp();
        ASSERT_TRUE(panel->isActive());
        EXPECT_EQ(services.toolbar.statusItem.labels().last(),
                  QStringLiteral("Waiting for the invitation to be accepted..."));
        EXPECT_EQ(panel->headingHolder(), QStringLiteral("Invitation Not Yet Accepted"));
        EXPECT_TRUE(panel->messageHolder().startsWith(c.message));
        EXPECT_EQ(panel->messageHolder().contains(QStringLiteral("web browser")), c.legacy);
        EXPECT_EQ(panel->button()->text(), QStringLiteral("Open Invitation"));
        EXPECT_EQ(panel->canelButton()->text(), QStringLiteral("Cancel"));

        (c.mainButton ? panel->button() : panel->canelButton())->click();
        EXPECT_FALSE(panel->isActive());
        EXPECT_EQ(item->waitingForVpp(), c.waiting);
        EXPECT_EQ(ended, !c.waiting);
        EXPECT_EQ(item->errorMsg(), c.errorMsg);
    }
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return !services.mainPlugin->pages().isEmpty(); }));
    EXPECT_EQ(services.mainPlugin->pages(), QStringList{QStringLiteral("https://vpp.example/invite")});
}

TEST(OVDeployableObjectPrompt, ClockSkewReportPreparesTheWarningWithoutShowingIt)
{
    zuno::testing::ScopedTempRoot root;
    zuno::testing::FakeAppServices services;
    services.title = QStringLiteral("Catalog");
    auto *panel = services.dialog_panel();
    const auto item = ZUNOPolicyTrigger::fromUrl(QStringLiteral("ovane://product=12"));
    item->notifyReceivedLine(QStringLiteral("Error: The epoch on the VRQ is more than 300 seconds off"));
    EXPECT_FALSE(panel->isActive());
    EXPECT_EQ(panel->headingHolder(), QStringLiteral("Catalog Encountered a Problem"));
    EXPECT_TRUE(panel->messageHolder().contains(QStringLiteral("clock")));
    EXPECT_EQ(panel->buttonTitleHolder(), QStringLiteral("OK"));
    EXPECT_EQ(panel->reason(), DialogPanelReason::FatalQuit);
    EXPECT_TRUE(panel->hideOnClick());
    EXPECT_EQ(panel->delegate(), nullptr);
}

} // namespace
} // namespace ovane
