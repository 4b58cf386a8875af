#include "core/ZUNODirectoryServices.h"
#include "platform/ToolMap.h"
#include "testing/FakeSystemTool.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::testing::FakeSystemTool;

namespace {

QVariantMap parsedUsers(const QStringList &records)
{
    QVariantMap users;
    for (const QString &record : records)
        ZUNODirectoryServices::loadUserRecord(record, "RecordName:", "UniqueID:", users);
    return users;
}

QVariantMap parsedGroups(const QStringList &records)
{
    QVariantMap groups;
    for (const QString &record : records)
        ZUNODirectoryServices::loadGroupRecord(record, "RecordName:", "PrimaryGroupID:", groups);
    return groups;
}

} // namespace

TEST(ZUNODirectoryServices, UserRecordsListTheNameBeforeTheId)
{
    const struct {
        const char *name;
        QString record;
        QVariantMap expected;
    } cases[] = {
        {"plain", "RecordName: admin\nUniqueID: 501", {{"admin", 501}}},
        {"indented with tabs", " \tRecordName:\tjane\nUniqueID:\t502\n", {{"jane", 502}}},
        {"several names: the first", "RecordName: _www www\nUniqueID: 70", {{"_www", 70}}},
        {"negative id", "RecordName: nobody\nUniqueID: -2", {{"nobody", -2}}},
        {"no UniqueID", "RecordName: ghost\nPrimaryGroupID: 20", {}},
        {"id before name", "UniqueID: 7\nRecordName: seven", {}},
        {"id on the next line", "RecordName: x\nUniqueID:\n8", {}},
        {"no name", "RecordName: UniqueID: 9", {}},
        {"no number", "RecordName: y\nUniqueID: none", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsedUsers({c.record}), c.expected) << c.name;
    EXPECT_EQ(parsedUsers({"RecordName: a\nUniqueID: 1", "RecordName: a\nUniqueID: 2"}),
              (QVariantMap{{"a", 2}}))
        << "a later record replaces an earlier one";
}

TEST(ZUNODirectoryServices, GroupRecordsListTheIdBeforeTheName)
{
    const struct {
        const char *name;
        QString record;
        QVariantMap expected;
    } cases[] = {
        {"plain", "PrimaryGroupID: 0\nRecordName: wheel", {{"wheel", 0}}},
        {"line breaks and indentation",
         "\n  PrimaryGroupID:\n 80\r\n RecordName:\n admin\n",
         {{"admin", 80}}},
        {"several names: the first", "PrimaryGroupID: 70\nRecordName: _www www", {{"_www", 70}}},
        {"name before id", "RecordName: staff\nPrimaryGroupID: 20", {}},
        {"no name", "PrimaryGroupID: 20\nRecordName:", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsedGroups({c.record}), c.expected) << c.name;
}

class DirectoryServicesTest : public zuno::testing::TempRootTest {};

TEST_F(DirectoryServicesTest, LocalUsersAndGroupsComeFromThePasswordAndGroupFiles)
{
    root.writeFile("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n"
                                 "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
                                 "jane doe:x:1000:1000:Jane:/home/jane:/bin/bash\n"
                                 "broken line\n"
                                 "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
    root.writeFile("etc/group", "root:x:0:\nadm:x:4:jane\nsudo:x:27:jane,bob\n");
    ZUNODirectoryServices directory;
    EXPECT_EQ(directory.users(),
              (QVariantMap{{"root", 0}, {"daemon", 1}, {"jane", 1000}, {"nobody", 65534}}));
    EXPECT_EQ(directory.groups(), (QVariantMap{{"root", 0}, {"adm", 4}, {"sudo", 27}}));

    root.writeFile("etc/passwd", "other:x:5:5::/:/bin/sh\n");
    EXPECT_EQ(directory.users().size(), 4) << "the first answer is kept";
}

TEST_F(DirectoryServicesTest, TheToolIsAskedForEveryRecordOfTheLocalNode)
{
    ZUNODirectoryServices directory;
    {
        const FakeSystemTool dscl(root.path() + "/users", "/usr/bin/dscl",
                                  "RecordName: root\nUniqueID: 0\n-\nRecordName: _www www\nUniqueID: 70\n-\n"
                                  "RecordName: ghost\nPrimaryGroupID: 5\n");
        EXPECT_EQ(directory.users(), (QVariantMap{{"root", 0}, {"_www", 70}}));
        EXPECT_EQ(dscl.fake().recordedArguments(),
                  QStringList({"localhost", "readall", "/Local/Default/Users", "Username", "UniqueID"}));
    }
    const FakeSystemTool dscl(
        root.path() + "/groups", "/usr/bin/dscl",
        "PrimaryGroupID: 0\nRecordName: wheel\n-\nPrimaryGroupID: 20\nRecordName: staff\n");
    EXPECT_EQ(directory.groups(), (QVariantMap{{"wheel", 0}, {"staff", 20}}));
    EXPECT_EQ(dscl.fake().recordedArguments(),
              QStringList({"localhost", "readall", "/Local/Default/Groups", "PrimaryGroupID"}));
}

TEST_F(DirectoryServicesTest, NoToolLeavesTheDictionariesEmptyAndKept)
{
    zuno::platform::overrideTool("/usr/bin/dscl", root.path() + "/missing/dscl");
    ZUNODirectoryServices directory;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(directory.users().isEmpty());
    EXPECT_TRUE(directory.groups().isEmpty());
    const std::string traces = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(traces.find("Unable to run dscl command to retrieve system users: "), std::string::npos);
    EXPECT_NE(traces.find("Unable to run dscl command to retrieve system groups: "), std::string::npos);
    zuno::platform::overrideTool("/usr/bin/dscl", QString());
    root.writeFile("etc/passwd", "root:x:0:0::/:/bin/sh\n");
    EXPECT_TRUE(directory.users().isEmpty());
}
