#include "agent/UserAccount.h"
#include "agent/tests/ScopedLocale.h"
#include "testing/QtPrinters.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zuno::agent;
using zuno::agent::testkit::ScopedLocale;

TEST(UserAccount, NewRecordHasNoSize)
{
    const UserAccount account;
    EXPECT_EQ(account.homeDirectorySizeMB(), -1);
    EXPECT_EQ(account.homeDirectorySize(), "n/a");
    EXPECT_TRUE(account.userName().isNull());
    EXPECT_FALSE(account.isAdmin());
    EXPECT_EQ(account.xmlClassAlias(), "account");
    EXPECT_EQ(account.xmlFieldOrder().size(), 7);
}

TEST(UserAccount, SizePairStaysInStep)
{
    ScopedLocale locale("en_US");
    const struct {
        const char *text;
        qint64 megabytes;
    } fromText[] = {{"1.5 GB", 1536}, {"n/a", -1},
                    {"no digits", 0}, {"1023.9 MB", 1023},
                    {"512 KB", 0},    {"99999999999999999999 TB", std::numeric_limits<qint64>::max()}};
    for (const auto &c : fromText) {
        UserAccount account;
        account.setHomeDirectorySize(QString::fromUtf8(c.text));
        EXPECT_EQ(account.homeDirectorySizeMB(), c.megabytes) << c.text;
        EXPECT_EQ(account.homeDirectorySize(), QString::fromUtf8(c.text));
    }
    const struct {
        qint64 megabytes;
        const char *text;
    } fromMegabytes[] = {
        {1536, "1.5 GB"}, {500, "500 MB"}, {0, "0 bytes"}, {-5, "n/a"}, {1024 * 1024, "1 TB"}};
    for (const auto &c : fromMegabytes) {
        UserAccount account;
        account.setHomeDirectorySizeMB(c.megabytes);
        EXPECT_EQ(account.homeDirectorySize(), QString::fromUtf8(c.text)) << c.megabytes;
        EXPECT_EQ(account.homeDirectorySizeMB(), c.megabytes);
    }
    ScopedLocale german("de_DE");
    UserAccount account;
    account.setHomeDirectorySizeMB(1536);
    EXPECT_EQ(account.homeDirectorySize(), "1,5 GB");
}

TEST(UserAccount, StoredForms)
{
    UserAccount account = UserAccount::accountWithUsername(QStringLiteral("  jdoe \t"), QStringLiteral("pw"));
    EXPECT_EQ(account.userName(), "jdoe");
    EXPECT_EQ(account.password(), "pw");
    account.setUserName(QStringLiteral(" jdoe\n"));
    EXPECT_EQ(account.userName(), "jdoe\n");
    account.setInstallationType(QStringLiteral("ClEaN"));
    EXPECT_EQ(account.installationType(), "clean");
    EXPECT_EQ(account.textProperty(QStringLiteral("installationType")), "clean");
    EXPECT_TRUE(account.textProperty(QStringLiteral("nothing")).isNull());
}

TEST(UserAccount, HomeDirectoryPathEmpty)
{
    const struct {
        QString home;
        bool empty;
    } cases[] = {{QString(), true},
                 {QStringLiteral(""), true},
                 {QStringLiteral("  \t "), true},
                 {QStringLiteral("/"), true},
                 {QStringLiteral("/Users/jdoe"), false},
                 {QStringLiteral(" / "), false}};
    for (const auto &c : cases) {
        UserAccount account;
        account.setHomeDirectory(c.home);
        EXPECT_EQ(account.isHomeDirectoryPathEmpty(), c.empty) << c.home.toStdString();
    }
}

TEST(UserAccount, DescriptionAndXml)
{
    ScopedLocale locale("en_US");
    UserAccount account = UserAccount::accountWithUsername(QStringLiteral("jdoe"), QStringLiteral("secret"));
    account.setUniqueId(QStringLiteral(" 501 "));
    account.setRealName(QStringLiteral("Doe & <Sons>"));
    account.setHomeDirectory(QStringLiteral("/Users/jdoe"));
    account.setHomeDirectorySizeMB(1536);
    account.setAdmin(true);
    EXPECT_EQ(account.description(), "username:jdoe realname:Doe & <Sons> home directory:/Users/jdoe");
    EXPECT_EQ(account.toXml(), "\t<user>\n"
                               "\t\t<dir_id></dir_id>\n"
                               "\t\t<id>501</id>\n"
                               "\t\t<name>jdoe</name>\n"
                               "\t\t<realname>Doe &amp; &lt;Sons&gt;</realname>\n"
                               "\t\t<home>/Users/jdoe</home>\n"
                               "\t\t<size>1.5 GB</size>\n"
                               "\t\t<filevault>false</filevault>\n"
                               "\t\t<admin>true</admin>\n"
                               "\t</user>\n");
    EXPECT_FALSE(account.toXml().contains(QStringLiteral("secret")));

    EXPECT_EQ(UserAccount().toXml(), "\t<user>\n"
                                     "\t\t<dir_id></dir_id>\n"
                                     "\t\t<id></id>\n"
                                     "\t\t<name></name>\n"
                                     "\t\t<realname></realname>\n"
                                     "\t\t<home></home>\n"
                                     "\t\t<size>n/a</size>\n"
                                     "\t\t<filevault>false</filevault>\n"
                                     "\t\t<admin>false</admin>\n"
                                     "\t</user>\n");
}
