#include "agent/DirectoryServiceWrapper.h"
#include "agent/ZBArrayUtils.h"
#include "agent/tests/AgentTestKit.h"
#include "platform/AccountPasswords.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "platform/UserDirectory.h"
#include "testing/FakeTool.h"
#include "testing/FixtureUserDirectory.h"
#include "testing/QtPrinters.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::agent;
using zuno::testing::FixtureUserDirectory;

namespace {

const QString kPasswd = QStringLiteral("root:x:0:0:root:/root:/bin/bash\n"
                                       "svc499:x:499:499::/var/lib/svc:/usr/sbin/nologin\n"
                                       "mac500:x:500:500:Mac Five Hundred:/home/mac500:/bin/sh\n"
                                       "mac501:x:501:501:Mac User,Room 1,,:/home/mac501:/bin/sh\n"
                                       "sys999:x:999:999::/nonexistent:/usr/sbin/nologin\n"
                                       "ruser:x:1000:1000:Regular User,,,:/home/ruser:/bin/bash\n"
                                       "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
const QString kGroup = QStringLiteral("root:x:0:\nadm:x:4:ruser\nsudo:x:27:ruser,mac501\n");
// "old-secret" hashed with SHA-512.
const QByteArray kOldHash =
    "$6$abcdefgh$HuP.8w8zyqzR8RHqbr32NMsK6hiYhesFVDs63F2vszYLFz4AmXX6Km6X8GPOOduawvObd9LA49kROag6PN/Yu1";

QStringList namesOf(const QList<UserAccount> &accounts)
{
    QStringList names;
    for (const UserAccount &account : accounts)
        names.append(account.userName());
    return names;
}

class DirectoryTest : public testkit::AgentTest {
protected:
    FixtureUserDirectory directory{kPasswd, kGroup};
    DirectoryServiceWrapper wrapper;
};

} // namespace

TEST_F(DirectoryTest, FoundAndUnknownAccounts)
{
    const UserAccount found = wrapper.userAccountByUsername(QStringLiteral("mac501"));
    EXPECT_EQ(found.uniqueId(), "501");
    EXPECT_EQ(found.userName(), "mac501");
    EXPECT_EQ(found.realName(), "Mac User");
    EXPECT_EQ(found.homeDirectory(), "/home/mac501");
    EXPECT_TRUE(found.isAdmin());
    EXPECT_FALSE(found.isUsingFileVault());

    const UserAccount unknown = wrapper.userAccountByUsername(QStringLiteral("ghost"));
    for (const QString &text :
         {unknown.uniqueId(), unknown.userName(), unknown.realName(), unknown.homeDirectory()}) {
        EXPECT_FALSE(text.isNull());
        EXPECT_EQ(text, "");
    }
    EXPECT_FALSE(unknown.isAdmin());
    EXPECT_TRUE(wrapper.getPlistFromDsclUsingArgs({QStringLiteral("list"), QStringLiteral("/")}).isNull());
}

TEST_F(DirectoryTest, AllAccountsAndHiddenUsers)
{
    const QList<UserAccount> all = wrapper.allUserAccounts();
    EXPECT_EQ(namesOf(all), QStringList({"root", "svc499", "mac500", "mac501", "sys999", "ruser", "nobody"}));
    EXPECT_EQ(all.at(5).realName(), "Regular User");
    EXPECT_TRUE(all.at(5).isAdmin());
    EXPECT_FALSE(all.at(0).isAdmin());
    EXPECT_EQ(wrapper.userAccountsIncludingHiddenUsers(true).size(), 7);

    const struct {
        const char *loginDefs;
        QStringList shown;
    } cases[] = {
        {nullptr, {"ruser"}},
        {"# no limits here\nUID_MAX 60000\n", {"ruser"}},
        {"UID_MIN\t 500\nUID_MAX 60000\n", {"mac500", "mac501", "sys999", "ruser"}},
        {"UID_MIN 501\n", {"mac501", "sys999", "ruser"}},
    };
    for (const auto &c : cases) {
        QFile::remove(platform::mapPath(QStringLiteral("/private/etc/login.defs")));
        if (c.loginDefs)
            root.writeFile(QStringLiteral("etc/login.defs"), c.loginDefs);
        EXPECT_EQ(namesOf(wrapper.userAccountsIncludingHiddenUsers(false)), c.shown)
            << (c.loginDefs ? c.loginDefs : "no login.defs");
    }
    EXPECT_TRUE(platform::isHiddenUserId(65534));
    EXPECT_TRUE(platform::isHiddenUserId(-1));
}

TEST_F(DirectoryTest, NamesAndAdminsAreCachedOnlyOnceFilled)
{
    EXPECT_EQ(wrapper.allUserNames().size(), 7);
    EXPECT_EQ(wrapper.allUserNames().size(), 7);
    EXPECT_EQ(directory.localAccountsCalls(), 1);
    EXPECT_TRUE(wrapper.isUserInAdminGroup(QStringLiteral("ruser")));
    EXPECT_FALSE(wrapper.isUserInAdminGroup(QStringLiteral("Ruser")));
    EXPECT_FALSE(wrapper.isUserInAdminGroup(QStringLiteral("root")));
    EXPECT_EQ(directory.groupCalls(), 1);

    FixtureUserDirectory empty(QString(), QStringLiteral("sudo:x:27:\n"));
    DirectoryServiceWrapper fresh;
    EXPECT_TRUE(fresh.allUserNames().isEmpty());
    EXPECT_TRUE(fresh.allUserNames().isEmpty());
    EXPECT_EQ(empty.localAccountsCalls(), 2);
    EXPECT_FALSE(fresh.isUserInAdminGroup(QStringLiteral("ruser")));
    EXPECT_FALSE(fresh.isUserInAdminGroup(QStringLiteral("ruser")));
    EXPECT_EQ(empty.groupCalls(), 2);
}

TEST_F(DirectoryTest, UserExists)
{
    const struct {
        const char *name;
        bool exact;
        bool ignoringCase;
        bool byRealName;
    } cases[] = {
        {"ruser", true, true, false},
        {"RUSER", false, true, false},
        {"Regular User", false, false, true},
        {"regular user", false, false, true},
        {"Mac User,Room 1,,", false, false, false},
        {"ghost", false, false, false},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(wrapper.doesUserExist(name), c.exact) << c.name;
        EXPECT_EQ(wrapper.doesUserExist(name, true), c.ignoringCase) << c.name;
        EXPECT_EQ(wrapper.doesUserExist(name, false), c.exact) << c.name;
        EXPECT_EQ(wrapper.doesUserExistWithRealName(name, true), c.byRealName) << c.name;
    }
    EXPECT_FALSE(wrapper.doesUserExistWithRealName(QStringLiteral("regular user"), false));
}

TEST(ZBArrayUtils, RemoveWhiteSpaceFromArray)
{
    EXPECT_EQ(ZBArrayUtils::removeWhiteSpaceFromArray({" root", "", "  \t", "ruser \r", "\nmac501", ""}),
              QStringList({"root", "ruser", "mac501"}));
    EXPECT_TRUE(ZBArrayUtils::removeWhiteSpaceFromArray({}).isEmpty());
}

TEST(DirectoryServiceWrapper, EntryValuesAndFileVault)
{
    const QString home = QStringLiteral("dsAttrTypeStandard:HomeDirectory");
    const QVariantMap entry = {
        {QStringLiteral("dsAttrTypeStandard:RecordName"), QStringList{"x", "alias"}},
        {QStringLiteral("dsAttrTypeStandard:RealName"), QStringList{}},
        {QStringLiteral("dsAttrTypeStandard:UniqueID"), QStringLiteral("42")},
        {home, QStringList{"<home_dir><url>file:///Users/x.sparsebundle</url></home_dir>"}},
    };
    EXPECT_EQ(DirectoryServiceWrapper::valueForKey(QStringLiteral("RecordName"), entry), "x");
    EXPECT_EQ(DirectoryServiceWrapper::valueForKey(QStringLiteral("RealName"), entry), "");
    EXPECT_EQ(DirectoryServiceWrapper::valueForKey(QStringLiteral("UniqueID"), entry), "42");
    EXPECT_EQ(DirectoryServiceWrapper::valueForKey(QStringLiteral("Shell"), entry), "");
    EXPECT_EQ(DirectoryServiceWrapper::valueForKey(QStringLiteral("Shell"), {}), "");

    const struct {
        const char *value;
        bool fileVault;
    } cases[] = {{"<home_dir><url>file:///Users/x.sparsebundle</url></home_dir>", true},
                 {"/Users/x.sparseimage", true},
                 {"/Users/x", false},
                 {"   ", false}};
    for (const auto &c : cases)
        EXPECT_EQ(DirectoryServiceWrapper::isLegacyFileVaultEnabledInUserInfo({{home, QStringList{c.value}}}),
                  c.fileVault)
            << c.value;
    EXPECT_FALSE(DirectoryServiceWrapper::isLegacyFileVaultEnabledInUserInfo({}));

    FixtureUserDirectory directory{QString(), QString()};
    DirectoryServiceWrapper wrapper;
    const UserAccount account = wrapper.userAccountFromDsclEntry(entry);
    EXPECT_EQ(account.homeDirectory(), "<home_dir><url>file:///Users/x.sparsebundle</url></home_dir>");
    EXPECT_TRUE(account.isUsingFileVault());
}

TEST(DirectoryServiceWrapper, HostRootAccount)
{
    DirectoryServiceWrapper wrapper;
    const UserAccount rootAccount = wrapper.userAccountByUsername(QStringLiteral("root"));
    EXPECT_EQ(rootAccount.uniqueId(), "0");
    EXPECT_EQ(rootAccount.homeDirectory(), "/root");
}

class PasswordTest : public DirectoryTest {
protected:
    // A fixture root with the account files chpasswd works on.
    void writeAccountFiles()
    {
        root.writeFile(QStringLiteral("etc/passwd"), kPasswd.toUtf8());
        root.writeFile(QStringLiteral("etc/shadow"), "root:*:19000:0:99999:7:::\nruser:" + kOldHash +
                                                         ":19000:0:99999:7:::\nmac501:" + kOldHash +
                                                         ":19000:0:99999:7:::\n");
        QFile::setPermissions(root.path() + QStringLiteral("/etc/shadow"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        root.writeFile(QStringLiteral("etc/group"), kGroup.toUtf8());
        root.writeFile(QStringLiteral("etc/gshadow"), "root:*::\nadm:*::ruser\nsudo:*::ruser,mac501\n");
    }
    QByteArray shadow() const { return zuno::testing::readFile(root.path() + QStringLiteral("/etc/shadow")); }
};

TEST_F(PasswordTest, UnknownUser)
{
    ZUNOError error;
    EXPECT_FALSE(
        wrapper.changePasswordForUsername(QStringLiteral("ghost"), QString(), QStringLiteral("x"), &error));
    EXPECT_EQ(error.domain(), "com.zunosoftware.core.errors");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), "The user ghost could not be found in the Local Users Database.");
    EXPECT_FALSE(wrapper.recordForUsername(QStringLiteral("ghost")).has_value());
    EXPECT_EQ(wrapper.recordForUsername(QStringLiteral("ruser"))->recordName, "ruser");
    const DirectoryQuery query = wrapper.queryDefaultSessionForUsername(QStringLiteral("ruser"));
    EXPECT_EQ(query.value, "ruser");
    EXPECT_EQ(query.maximumResults, 1);
}

TEST_F(PasswordTest, ChangesTheFixturesShadowFileWithChpasswd)
{
    ZUNO_SKIP_UNLESS_ROOT("chpasswd writes the shadow file");
    writeAccountFiles();
    using platform::AccountPasswords::Verdict;
    ASSERT_EQ(
        platform::AccountPasswords::checkPassword(QStringLiteral("ruser"), QStringLiteral("old-secret")),
        Verdict::Matches);

    ZUNOError error;
    const QByteArray before = shadow();
    EXPECT_FALSE(wrapper.changePasswordForUsername(QStringLiteral("ruser"), QStringLiteral("wrong"),
                                                   QStringLiteral("new-secret"), &error));
    EXPECT_EQ(error.code(), 2);
    EXPECT_TRUE(error.localizedDescription().startsWith(
        QStringLiteral("The password of ruser could not be changed: ")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(shadow(), before);

    EXPECT_TRUE(wrapper.changePasswordForUsername(QStringLiteral("ruser"), QStringLiteral("old-secret"),
                                                  QStringLiteral("new-secret"), &error))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(
        platform::AccountPasswords::checkPassword(QStringLiteral("ruser"), QStringLiteral("new-secret")),
        Verdict::Matches);
    EXPECT_EQ(
        platform::AccountPasswords::checkPassword(QStringLiteral("ruser"), QStringLiteral("old-secret")),
        Verdict::Mismatch);
    EXPECT_TRUE(shadow().contains("mac501:" + kOldHash));

    // An empty old password is not checked.
    EXPECT_TRUE(wrapper.changePasswordForUsername(QStringLiteral("mac501"), QStringLiteral(""),
                                                  QStringLiteral("third one"), &error));
    EXPECT_EQ(
        platform::AccountPasswords::checkPassword(QStringLiteral("mac501"), QStringLiteral("third one")),
        Verdict::Matches);
}

TEST_F(PasswordTest, RefusesValuesThatWouldReachAnotherAccount)
{
    ZUNO_SKIP_UNLESS_ROOT("the passing case runs the tool as root");
    const zuno::testing::FakeTool chpasswd(root.makePath(QStringLiteral("tools")),
                                           QStringLiteral("chpasswd"));
    platform::overrideTool(QStringLiteral("/usr/sbin/chpasswd"), chpasswd.path());
    const struct {
        const char *name;
        const char *password;
    } refused[] = {{"ruser:x", "pw"}, {"ruser\nroot", "pw"}, {"ruser", "x\nroot:y"}, {"ruser", "x\ry"}};
    for (const auto &c : refused) {
        ZUNOError error;
        EXPECT_FALSE(wrapper.changePasswordForUsername(QString::fromUtf8(c.name), QString(),
                                                       QString::fromUtf8(c.password), &error));
        EXPECT_EQ(error.code(), 2) << c.name;
    }
    EXPECT_FALSE(chpasswd.ran());

    ZUNOError error;
    EXPECT_TRUE(wrapper.changePasswordForUsername(QStringLiteral("ruser"), QString(),
                                                  QStringLiteral("s3cret"), &error));
    platform::overrideTool(QStringLiteral("/usr/sbin/chpasswd"), QString());
    EXPECT_EQ(chpasswd.recordedStdin(), "ruser:s3cret\n");
    EXPECT_EQ(chpasswd.recordedArguments(), QStringList({QStringLiteral("-R"), platform::rootPrefix(),
                                                         QStringLiteral("-c"), QStringLiteral("SHA512")}));
}

TEST_F(PasswordTest, NeedsRoot)
{
    ZUNO_SKIP_UNLESS_ROOT("dropping to another user");
    const int status = zuno::testing::runUnprivileged([this] {
        ZUNOError error;
        const bool changed = wrapper.changePasswordForUsername(QStringLiteral("ruser"), QString(),
                                                               QStringLiteral("pw"), &error);
        return !changed && error.code() == 2 &&
                       error.localizedDescription().contains(QStringLiteral("needs root"))
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}
