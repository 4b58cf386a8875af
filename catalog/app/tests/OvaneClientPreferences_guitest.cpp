// Reading the client preferences at launch, and the fatal dialog when they cannot be read.
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ovane;
using zuno::platform::mapPath;
using zuno::testing::readFile;

namespace {

class RecordingAnswer : public DialogPanelButtonAction {
public:
    void buttonClicked(QObject *, int reason) override { reasons << reason; }
    QList<int> reasons;
};

} // namespace

TEST(ClientPreferences, AreReadOnceOrTheLaunchEndsWithTheFatalDialog)
{
    zuno::testing::ScopedEnvironment environment;
    environment.set("HOME", "/home/tester");
    const QString file = "/Library/Preferences/com.zunosoftware.zuno.plist";
    EXPECT_EQ(OvaneClientPreferences::getZUNOPreferencesLocation(), file);
    const QVariantMap valid = {{"vrq_url", "http://127.0.0.1:8080"}, {"allowInvalidCertificate", true}};
    const QByteArray binary = readFile(ZUNO_FIXTURES "/client-binary.plist");
    ASSERT_TRUE(binary.startsWith("bplist00"));
    struct Case {
        const char *name;
        std::optional<QVariant> xml; // written as XML
        QByteArray bytes;            // else written as they are, when any
        std::optional<QVariantMap> expected;
    };
    const QList<Case> cases = {
        {"XML", valid, {}, valid},
        {"binary", std::nullopt, binary, valid},
        {"no vrq_url", QVariantMap{{"other", 1}}, {}, QVariantMap{{"other", 1}}},
        {"missing", std::nullopt, {}, std::nullopt},
        {"not a dictionary", QVariantList{"vrq_url"}, {}, std::nullopt},
        {"no property list", std::nullopt, "vrq_url=http://127.0.0.1:8080\n", std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const zuno::testing::ScopedTempRoot root;
        AppServices::resetLogger();
        const QString path = mapPath(file);
        ASSERT_TRUE(path.startsWith(root.path() + "/etc/zuno/"));
        if (each.xml)
            ASSERT_TRUE(zuno::platform::writePropertyList(
                root.makePath("etc/zuno/com.zunosoftware.zuno.plist"), *each.xml));
        else if (!each.bytes.isEmpty())
            root.writeFile("etc/zuno/com.zunosoftware.zuno.plist", each.bytes);
        zuno::testing::FakeAppServices services;
        services.title = "Ovane";
        DialogPanelController *panel = services.dialog_panel();
        RecordingAnswer answer;

        OvaneClientPreferences preferences;
        EXPECT_EQ(preferences.loadPrefs(answer), each.expected.has_value());

        EXPECT_EQ(preferences.vrqPreferences(), each.expected);
        EXPECT_EQ(preferences.allowInvalidCertificate(), each.expected == valid);
        const QString log = QString::fromUtf8(readFile(mapPath("~/Library/Logs/ZUNO/ZUNOApplications.log")));
        if (each.expected) {
            EXPECT_EQ(log, "");
            EXPECT_FALSE(panel->isActive());
            continue;
        }
        EXPECT_EQ(log.count("Unable to read prefereces located at \"" + path + "\""), 1) << log.toStdString();
        ASSERT_TRUE(panel->isActive());
        EXPECT_EQ(panel->heading()->text(), "Ovane Encountered a Problem");
        EXPECT_EQ(panel->message()->text(), localizedString("BODY_PREFERENCE_PROBLEM"));
        EXPECT_NE(panel->message()->text(), "BODY_PREFERENCE_PROBLEM");
        EXPECT_EQ(panel->button()->text(), "OK");
        EXPECT_FALSE(panel->canelButton()->isVisible());
        EXPECT_EQ(panel->reason(), DialogPanelReason::FatalQuit);
        EXPECT_EQ(panel->delegate().get(), &answer);
        // The answer quits; the panel stays up until then.
        panel->button()->click();
        EXPECT_EQ(answer.reasons, QList<int>{DialogPanelReason::FatalQuit});
        EXPECT_TRUE(panel->isActive());
        // No second dialog waits behind it.
        panel->hide();
        EXPECT_FALSE(panel->isActive());
    }
    AppServices::resetLogger();
}
