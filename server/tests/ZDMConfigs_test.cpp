#include "server/ZDMAccount.h"
#include "server/ZDMConfig.h"
#include "server/ZDMPartition.h"
#include "server/ZDMSshAccount.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;
using zuno::core::ZUNOStringHelpers::ComparisonResult;
using zuno::core::ZUNOStringHelpers::OrderedAscending;
using zuno::core::ZUNOStringHelpers::OrderedDescending;
using zuno::core::ZUNOStringHelpers::OrderedSame;

namespace {

QStringList partitionFields(const ZDMPartition &p)
{
    return Fields()
        .base(p)
        .text("appendToName", p.appendToName())
        .text("configID", p.configID())
        .text("packageID", p.packageID())
        .text("format", p.format())
        .text("size", p.size())
        .text("maxPercent", p.maxPercent())
        .flag("restore", p.isRestore())
        .flag("reimage", p.isReimage());
}

QStringList configFields(const ZDMConfig &c)
{
    QStringList fields = Fields()
                             .base(c)
                             .text("description", c.description())
                             .text("parentConfigID", c.parentConfigID())
                             .text("homepage", c.homepage())
                             .text("sshUsername", c.sshUsername())
                             .text("sshPassword", c.sshPassword())
                             .flag("createAccount", c.createAccount())
                             .flag("hideAccount", c.hideAccount())
                             .flag("secureSSH", c.isSecureSSH())
                             .texts("packageIDs", c.packageIDs())
                             .texts("scriptIDs", c.scriptIDs())
                             .texts("printerIDs", c.printerIDs())
                             .texts("bindingIDs", c.bindingIDs());
    if (!c.partitions())
        return fields << "partitions: (none)";
    for (const auto &partition : *c.partitions())
        fields << partitionFields(*partition);
    return fields;
}

QStringList sshAccountFields(const ZDMSshAccount &a)
{
    return Fields().base(a).text("username", a.username()).text("password", a.password());
}

QStringList accountFields(const ZDMAccount &a)
{
    return Fields()
        .base(a)
        .text("username", a.username())
        .text("password", a.password())
        .text("realname", a.realname())
        .text("home", a.home())
        .text("hint", a.hint())
        .text("picture", a.picture())
        .text("admin", a.admin())
        .text("archivePath", a.archivePath())
        .text("action", a.action())
        .text("archiveHome", a.archiveHome());
}

// An account with every compared text set; nullptr stands for none.
std::shared_ptr<ZDMAccount> account(const char *username, const char *password = "pw")
{
    auto a = std::make_shared<ZDMAccount>();
    a->setUsername(username ? QString::fromUtf8(username) : QString());
    a->setPassword(password ? QString::fromUtf8(password) : QString());
    a->setRealname(QStringLiteral("Jane Doe"));
    a->setHome(QStringLiteral("/Users/jane"));
    a->setHint(QStringLiteral("pet"));
    a->setPicture(QStringLiteral("cat.tif"));
    a->setAdmin(QStringLiteral("YES"));
    return a;
}

} // namespace

TEST(ZDMConfig, ReadsEveryKeyWithItsIdListsAndPartitions)
{
    const auto configs = fixtureRecords<ZDMConfig>("configs.xml", u"configs/config", 2);
    ASSERT_EQ(configs.size(), 2);
    EXPECT_EQ(configFields(*configs[0]), QStringList({"objectId: 71",
                                                      "name: Lab Image",
                                                      "description: Standard lab image",
                                                      "parentConfigID: 70",
                                                      "homepage: http://intranet.example",
                                                      "sshUsername: ssh-admin",
                                                      "sshPassword: ssh-pw",
                                                      "createAccount: YES",
                                                      "hideAccount: NO",
                                                      "secureSSH: YES",
                                                      "packageIDs: [101, 102]",
                                                      "scriptIDs: [201]",
                                                      "printerIDs: [301]",
                                                      "bindingIDs: [401]",
                                                      "objectId: -1",
                                                      "name: Macintosh HD",
                                                      "appendToName: -lab",
                                                      "configID: 71",
                                                      "packageID: 103",
                                                      "format: Journaled HFS+",
                                                      "size: 80",
                                                      "maxPercent: 90",
                                                      "restore: YES",
                                                      "reimage: NO"}));
    // No id elements: empty lists, never none.
    EXPECT_EQ(
        configFields(*configs[1]),
        QStringList({"objectId: 72",       "name: Bare",        "description: \"\"", "parentConfigID: \"\"",
                     "homepage: \"\"",     "sshUsername: \"\"", "sshPassword: \"\"", "createAccount: NO",
                     "hideAccount: YES",   "secureSSH: NO",     "packageIDs: []",    "scriptIDs: []",
                     "printerIDs: []",     "bindingIDs: []",    "objectId: -1",      "name: Scratch",
                     "appendToName: \"\"", "configID: \"\"",    "packageID: \"\"",   "format: \"\"",
                     "size: \"\"",         "maxPercent: \"\"",  "restore: NO",       "reimage: YES"}));
    EXPECT_EQ(
        configFields(ZDMConfig()),
        QStringList({"objectId: -1", "name: \"\"", "description: (none)", "parentConfigID: (none)",
                     "homepage: (none)", "sshUsername: (none)", "sshPassword: (none)", "createAccount: NO",
                     "hideAccount: NO", "secureSSH: NO", "packageIDs: (none)", "scriptIDs: (none)",
                     "printerIDs: (none)", "bindingIDs: (none)", "partitions: (none)"}));
    EXPECT_EQ(partitionFields(ZDMPartition()),
              QStringList({"objectId: -1", "name: \"\"", "appendToName: (none)", "configID: (none)",
                           "packageID: (none)", "format: (none)", "size: (none)", "maxPercent: (none)",
                           "restore: NO", "reimage: NO"}));
}

TEST(ZDMConfig, ACopyHoldsNewListsOfCopies)
{
    const auto configs = fixtureRecords<ZDMConfig>("configs.xml", u"configs/config", 2);
    ASSERT_EQ(configs.size(), 2);
    const ZDMConfig &source = *configs[0];
    const QStringList before = configFields(source);
    expectCopyHoldsTheFields(source, configFields);
    expectCopyHoldsTheFields(*source.partitions()->at(0), partitionFields);

    const std::shared_ptr<ZDMConfig> copy = copyOf(source);
    for (const ZDMTextList &ids :
         {copy->packageIDs(), copy->scriptIDs(), copy->printerIDs(), copy->bindingIDs()})
        ids->append(QStringLiteral("999"));
    copy->partitions()->at(0)->setName(QStringLiteral("Changed"));
    copy->partitions()->append(std::make_shared<ZDMPartition>());
    EXPECT_EQ(configFields(source), before);

    const std::shared_ptr<ZDMConfig> fromInit = copyOf(ZDMConfig());
    EXPECT_EQ(configFields(*fromInit).mid(10),
              QStringList({"packageIDs: []", "scriptIDs: []", "printerIDs: []", "bindingIDs: []"}))
        << "none lists are copied as empty ones";
    ASSERT_TRUE(fromInit->partitions());
    EXPECT_TRUE(fromInit->partitions()->isEmpty());
}

TEST(ZDMSshAccount, ReadsItsKeys)
{
    const auto root = fixture("configs.xml");
    const ZDMSshAccount ssh(root->firstNodeAtPath(u"sshAccount"));
    EXPECT_EQ(sshAccountFields(ssh),
              QStringList({"objectId: 81", "name: Remote", "username: ssher", "password: ssh-secret"}));
    EXPECT_EQ(sshAccountFields(ZDMSshAccount()),
              QStringList({"objectId: -1", "name: \"\"", "username: \"\"", "password: \"\""}));
    expectCopyHoldsTheFields(ssh, sshAccountFields);
}

TEST(ZDMAccount, ReadsOnlyIdAndName)
{
    const auto root = fixture("configs.xml");
    ZDMAccount read(root->firstNodeAtPath(u"account"));
    EXPECT_EQ(accountFields(read),
              QStringList({"objectId: 91", "name: Local", "username: (none)", "password: (none)",
                           "realname: (none)", "home: (none)", "hint: (none)", "picture: (none)",
                           "admin: (none)", "archivePath: (none)", "action: (none)", "archiveHome: (none)"}));
    EXPECT_EQ(accountFields(ZDMAccount()),
              QStringList({"objectId: -1", "name: \"\"", "username: (none)", "password: (none)",
                           "realname: (none)", "home: (none)", "hint: (none)", "picture: (none)",
                           "admin: (none)", "archivePath: (none)", "action: (none)", "archiveHome: (none)"}));
    const auto filled = account("jane");
    filled->setArchivePath(QStringLiteral("/tmp/a"));
    filled->setAction(QStringLiteral("Create"));
    filled->setArchiveHome(QStringLiteral("YES"));
    expectCopyHoldsTheFields(*filled, accountFields);
}

TEST(ZDMAccount, EqualityAndOrder)
{
    const auto archived = account("jane");
    archived->setArchivePath(QStringLiteral("/Archive"));
    archived->setAction(QStringLiteral("Delete"));
    archived->setArchiveHome(QStringLiteral("YES"));
    archived->setObjectId(3);
    archived->setName(QStringLiteral("Other"));
    struct Case {
        const char *label;
        std::shared_ptr<ZDMAccount> first;
        std::shared_ptr<ZDMAccount> second;
        bool equal;
        ComparisonResult order;
    };
    const Case cases[] = {
        {"archive path, action and id are not compared", account("jane"), archived, true, OrderedSame},
        {"user name differing in case", account("jane"), account("JANE"), false, OrderedSame},
        {"none password against empty", account("jane", nullptr), account("jane", ""), false, OrderedSame},
        {"none password against none", account("jane", nullptr), account("jane", nullptr), true, OrderedSame},
        {"user names in order", account("adam"), account("Bert"), false, OrderedAscending},
        {"user names in reverse", account("bert"), account("Adam"), false, OrderedDescending},
        {"none user name first", account(nullptr), account(""), false, OrderedAscending},
        {"none user name against none", account(nullptr), account(nullptr), true, OrderedSame},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.first->isEqual(*c.second), c.equal) << c.label;
        EXPECT_EQ(c.second->isEqual(*c.first), c.equal) << c.label;
        EXPECT_EQ(c.first->caseInsensitiveCompare(*c.second), c.order) << c.label;
        EXPECT_EQ(c.second->caseInsensitiveCompare(*c.first), ComparisonResult(-c.order)) << c.label;
    }
    const auto differentAdmin = account("jane");
    differentAdmin->setAdmin(QStringLiteral("NO"));
    EXPECT_FALSE(account("jane")->isEqual(*differentAdmin));
    EXPECT_FALSE(account("jane")->isEqual(ZDMSshAccount()));
}

TEST(ZDMAccount, DescriptionMasksEveryPassword)
{
    for (const char *password : {"secret", "", static_cast<const char *>(nullptr)}) {
        EXPECT_EQ(account("jane", password)->description(),
                  "Username: jane, RealName: Jane Doe, Password: ********, Home: /Users/jane, Hint: pet, "
                  "Picture: cat.tif, Admin YES")
            << (password ? password : "none");
    }
    EXPECT_EQ(ZDMAccount().description(),
              "Username: (null), RealName: (null), Password: ********, Home: (null), "
              "Hint: (null), Picture: (null), Admin (null)");
}
