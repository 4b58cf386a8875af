/*
 * Loads, creates and refuses named rights against polkit action files, and checks the plain
 * mappings behind them. The fixture works below a temporary root: a test copies policy files into
 * the action folder, then looks rights up by name and compares the definitions read back. Creating
 * a right needs an authorization object and a fake privilege backend, and the one test that really
 * writes an action file runs as root. The cases at the end use no folder at all: they feed fixed
 * inputs to the mapping functions and compare the results.
 */
#include "platform/FileSystem.h"
#include "platform/PropertyList.h"
#include "platform/RightsAuthority.h"
#include "platform/RightsDatabase.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationErrors.h"
#include "support/auth/ZUNOAuthorizationRight.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::support;
using zuno::platform::RightsDatabase::actionFolder;

namespace {

// Action files below a temporary root: our shipped policy, a small stand-in for pkexec's, and
// another vendor's.
class RightsTest : public zuno::testing::TempRootTest {
protected:
    // Keeps the source's file name in the action folder. QFile::copy does not overwrite, so
    // installing one file twice in a test fails here. A failed ASSERT leaves just this helper, and
    // the test itself goes on.
    void install(const QString &source)
    {
        QDir().mkpath(actionFolder());
        ASSERT_TRUE(QFile::copy(source, actionFolder() + QLatin1Char('/') + QFileInfo(source).fileName()));
    }
    // The two macros are string literals from the build; the fixture paths are formed by joining
    // adjacent literals at compile time.
    void installAll()
    {
        install(QStringLiteral(ZUNO_POLICY_FILE));
        install(QStringLiteral(ZUNO_AUTH_FIXTURES "/org.freedesktop.policykit.exec.policy"));
        install(QStringLiteral(ZUNO_AUTH_FIXTURES "/org.example.vendor.policy"));
    }
    // Sorted by name, so two listings with the same files compare equal. Names are compared this
    // way, not contents.
    QStringList actionFiles() const { return QDir(actionFolder()).entryList(QDir::Files, QDir::Name); }
};

// The element names and the untranslated description of an action file.
struct ActionFileContent {
    // One entry for each start tag in document order, repeats included, which lets a test count
    // how often an element occurs.
    QStringList elements;
    QString description;
};

// A file that can't be opened gives an empty result, so the caller's comparisons fail instead of
// the helper.
ActionFileContent readActionFile(const QString &path)
{
    QFile file(path);
    ActionFileContent content;
    if (!file.open(QIODevice::ReadOnly))
        return content;
    QXmlStreamReader reader(&file);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        content.elements << reader.name().toString();
        // readElementText expects text alone: a child element here raises a reader error, and
        // atEnd() then ends the loop. With several description elements the last one read stays.
        if (reader.name() == QLatin1String("description"))
            content.description = reader.readElementText();
    }
    return content;
}

} // namespace

TEST_F(RightsTest, NamedRightsFollowTheActionFiles)
{
    QDir().mkpath(actionFolder());
    // The folder exists but is still empty, so these two rights have nothing to load from, while
    // the administrator right below must come from a built-in definition.
    EXPECT_FALSE(ZUNOAuthorizationRight::installHelperToolRight());
    EXPECT_FALSE(ZUNOAuthorizationRight::modifyHelperToolRight());
    const auto builtIn = ZUNOAuthorizationRight::executeWithPrivilegesRight();
    ASSERT_TRUE(builtIn) << "the administrator right is always defined";
    EXPECT_EQ(builtIn->definition().value("allow_active"), "auth_admin");

    // The same lookups ran a moment ago with other results, so they must read the folder again and
    // not remember the earlier null.
    installAll();
    const auto admin = ZUNOAuthorizationRight::executeWithPrivilegesRight();
    const auto bless = ZUNOAuthorizationRight::installHelperToolRight();
    const auto modify = ZUNOAuthorizationRight::modifyHelperToolRight();
    ASSERT_TRUE(admin);
    ASSERT_TRUE(bless);
    ASSERT_TRUE(modify);
    EXPECT_EQ(admin->name(), "system.privilege.admin");
    EXPECT_EQ(admin->definition().value("description"), "Run a program as another user")
        << "the untranslated text";
    // Rights keep the name they were asked for, although polkit knows them under another action id
    // (see the ActionIds test).
    EXPECT_EQ(bless->name(), "com.apple.ServiceManagement.blesshelper");
    EXPECT_EQ(bless->definition().value("allow_active"), "auth_admin_keep");
    EXPECT_EQ(bless->definition().value("allow_any"), "no");
    EXPECT_EQ(modify->name(), "com.apple.ServiceManagement.daemons.modify");
}

TEST_F(RightsTest, AnotherVendorsRightLoadsWithItsFieldsAndAMissingOneIsNullWithoutError)
{
    installAll();
    ZUNOError error;
    const auto right = ZUNOAuthorizationRight::loadRightWithName("com.example.tool.configure", &error);
    ASSERT_TRUE(right);
    // The whole map is compared, so a lost field fails as much as an extra one. Annotations come
    // back as a map nested in the definition.
    EXPECT_EQ(right->definition(),
              (QVariantMap{{"description", "Configure the example tool"},
                           {"message", "Authentication is required to configure the example tool"},
                           {"allow_any", "no"},
                           {"allow_inactive", "no"},
                           {"allow_active", "auth_admin_keep"},
                           {"annotations", QVariantMap{{"org.example.owner", "example"}}}}));

    // An undefined right is an ordinary answer: a null result with the error left null. An empty
    // name is an invalid request and does set the error, so callers must look at the error to tell
    // the two apart.
    EXPECT_FALSE(ZUNOAuthorizationRight::loadRightWithName("com.example.nothing", &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(ZUNOAuthorizationRight::loadRightWithName("", &error));
    EXPECT_EQ(error, osStatusError(platform::errAuthorizationInvalidSet));
}

TEST_F(RightsTest, ADefinedRightLoadsBackWithItsDefinitionAndADescriptionStaysText)
{
    ZUNO_SKIP_UNLESS_ROOT("installs the action file as root");
    installAll();
    // Declared before the authorization, so it is destroyed after it.
    zuno::testing::FakePrivilegeBackend backend;
    ZUNOAuthorization authorization;
    // Mixes strings, a bool and an int, so the stored form has to carry more than text.
    const QVariantMap definition{{"class", "user"}, {"group", "admin"}, {"shared", true}, {"timeout", 300}};
    // Written without escaping, this text would close the description element early and add a
    // second defaults element. The "&amp;" must also come back as those five characters, not as a
    // bare ampersand.
    const QString description = "Change <b>settings</b> &amp; more</description><defaults/>";
    ZUNOError error;
    const auto right =
        authorization.createRightWithName("com.example.MyApp Right", definition, description, &error);
    ASSERT_TRUE(right) << error.localizedDescription().toStdString();
    EXPECT_EQ(right->name(), "com.example.MyApp Right");
    EXPECT_EQ(right->definition(), definition);
    EXPECT_EQ(ZUNOAuthorizationRight::loadRightWithName("com.example.MyApp Right")->definition(), definition);

    // The file name is a fixed prefix followed by the action id, in which "com.example.MyApp
    // Right" is lowercased and its space becomes a hyphen.
    const QString file = actionFolder() + "/com.zunosoftware.zuno.right.com.example.myapp-right.policy";
    const ActionFileContent content = readActionFile(file);
    EXPECT_EQ(content.description, description);
    // The single defaults element is the action's own; the one inside the description stayed text,
    // as did the "b" tag.
    EXPECT_EQ(content.elements.count("defaults"), 1) << content.elements.join(' ').toStdString();
    EXPECT_FALSE(content.elements.contains("b"));
    const QVariantMap attributes = platform::attributesOfItem(file);
    // The mode is compared as a number: octal 0644 is 420. Everyone may read the file and only its
    // owner, root, may write it.
    EXPECT_EQ(attributes.value(platform::NSFilePosixPermissions).toInt(), 0644);
    EXPECT_EQ(attributes.value(platform::NSFileOwnerAccountID).toInt(), 0);

    // A name that gives the same action id is another right: neither loads as the other.
    EXPECT_FALSE(ZUNOAuthorizationRight::loadRightWithName("com.example.myapp-right"));
    // Both names lead to the action id com.example.myapp-right and so to one file. Creating the
    // second is refused, as it would otherwise overwrite the first right.
    EXPECT_FALSE(authorization.createRightWithName("com.example.myapp-right", definition, "x"));
    // Defining it again replaces its own file.
    const QVariantMap allow{{"class", "allow"}};
    ASSERT_TRUE(authorization.createRightWithName("com.example.MyApp Right", allow, "x"));
    EXPECT_EQ(ZUNOAuthorizationRight::loadRightWithName("com.example.MyApp Right")->definition(), allow);
}

TEST_F(RightsTest, RightsThatAnotherFileDefinesAreNeverRedefined)
{
    installAll();
    zuno::testing::FakePrivilegeBackend backend;
    ZUNOAuthorization authorization;
    // Taken after installing and before any attempt, so the last check shows whether a refused
    // call added or removed a file.
    const QStringList before = actionFiles();
    // Covers another vendor's right, the administrator right, a right from the installed policies,
    // and a raw action id, which is the one system.privilege.admin maps to.
    for (const char *name : {"com.example.tool.configure", "system.privilege.admin",
                             "com.apple.ServiceManagement.blesshelper", "org.freedesktop.policykit.exec"}) {
        ZUNOError error;
        EXPECT_FALSE(authorization.createRightWithName(name, {{"class", "allow"}}, "mine now", &error))
            << name;
        EXPECT_EQ(error, osStatusError(platform::errAuthorizationDenied)) << name;
    }
    // The refusal has to come before anything is handed to the privileged backend, not after a
    // failed run.
    EXPECT_TRUE(backend.executions.isEmpty());
    EXPECT_EQ(actionFiles(), before);
}

TEST(RightsDatabase, DefinitionsMapToPolkitDefaults)
{
    // A "shared" of true or a timeout above zero adds "_keep": timeout 300 gives auth_admin_keep,
    // while timeout 0 with shared false stays auth_admin. A rule may be a string or a list holding
    // one. An empty definition asks for an administrator instead of allowing.
    const struct {
        QVariantMap definition;
        const char *polkit;
    } cases[] = {
        {{{"class", "allow"}}, "yes"},
        {{{"class", "deny"}}, "no"},
        {{{"class", "rule"}, {"rule", "allow"}}, "yes"},
        {{{"class", "rule"}, {"rule", "authenticate-session-owner"}}, "auth_self"},
        {{{"class", "rule"}, {"rule", QStringList{"authenticate-session-owner-or-admin"}}, {"shared", true}},
         "auth_self_keep"},
        {{{"class", "user"}, {"group", "admin"}}, "auth_admin"},
        {{{"class", "user"}, {"group", "admin"}, {"timeout", 300}}, "auth_admin_keep"},
        {{{"class", "user"}, {"timeout", 0}, {"shared", false}}, "auth_admin"},
        {{}, "auth_admin"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::RightsDatabase::defaultForDefinition(c.definition), c.polkit)
            << platform::propertyListDescription(c.definition).toStdString();
}

TEST(RightsDatabase, ActionIds)
{
    using platform::RightsDatabase::actionIdForRight;
    EXPECT_EQ(actionIdForRight("com.apple.ServiceManagement.blesshelper"),
              "com.zunosoftware.zuno.servicemanagement.blesshelper");
    EXPECT_EQ(actionIdForRight("com.apple.ServiceManagement.daemons.modify"),
              "com.zunosoftware.zuno.servicemanagement.daemons-modify");
    // This right has no id of its own: it shares the action that pkexec uses.
    EXPECT_EQ(actionIdForRight("system.privilege.admin"), "org.freedesktop.policykit.exec");
    // Letters are lowercased and dots stay, while the space, the underscore and the slash each
    // become a hyphen.
    EXPECT_EQ(actionIdForRight("Com.Example.Tool Right_2/x"), "com.example.tool-right-2-x");
}

TEST(RightsAuthority, AnswersMapToStatuses)
{
    const struct {
        const char *name;
        // Four flags in a fixed order. The first is false just in the row without polkitd, the
        // second is true when authorized, the third marks a challenge and the fourth a dismissed
        // dialog. "Refused" and "dismissed" differ in the fourth alone.
        platform::RightsAnswer answer;
        int status;
    } cases[] = {
        {"authorized", {true, true, false, false}, platform::errAuthorizationSuccess},
        {"refused", {true, false, false, false}, platform::errAuthorizationDenied},
        {"challenge without interaction",
         {true, false, true, false},
         platform::errAuthorizationInteractionNotAllowed},
        {"dismissed", {true, false, false, true}, platform::errAuthorizationCanceled},
        {"polkitd absent", {false, false, false, false}, platform::errAuthorizationInternal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::RightsAuthority::statusForAnswer(c.answer), c.status) << c.name;
}

TEST(ZUNOAuthorizationRight, DescriptionIsTheTextFormOfNameAndDefinition)
{
    const ZUNOAuthorizationRight right("system.privilege.admin", {{"class", "user"}, {"timeout", 300}});
    // Keys come out sorted, each level is indented by four more spaces, and simple values stand
    // without quotes.
    EXPECT_EQ(right.description(), "{\n"
                                   "    Definition = {\n"
                                   "        class = user;\n"
                                   "        timeout = 300;\n"
                                   "    };\n"
                                   "    Name = system.privilege.admin;\n"
                                   "}");
}
