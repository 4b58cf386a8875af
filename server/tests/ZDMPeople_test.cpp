#include "server/ZDMBuilding.h"
#include "server/ZDMDepartment.h"
#include "server/ZDMUser.h"
#include "server/ZDMUsers.h"
#include "server/tests/ZDMTestSupport.h"

using namespace zuno::server;
using namespace zuno::server::testing;

namespace {

QStringList baseFields(const ZDMBase &record)
{
    return Fields().base(record);
}

QStringList userFields(const ZDMUser &u)
{
    return Fields()
        .base(u)
        .flag("isAdmin", u.isAdmin())
        .record("building", u.building())
        .record("department", u.department())
        .text("email", u.email())
        .flag("isFromLdap", u.isFromLdap())
        .integer("ldapServerID", u.ldapServerID())
        .text("ldapUserID", u.ldapUserID())
        .text("phone", u.phone())
        .text("position", u.position())
        .text("realName", u.realName())
        .text("room", u.room())
        .text("username", u.username());
}

QStringList usersFields(const ZDMUsers &list)
{
    QStringList fields = Fields().base(list);
    if (!list.users())
        return fields << "users: (none)";
    for (const auto &user : *list.users())
        fields << userFields(*user);
    return fields;
}

} // namespace

TEST(ZDMBuildingAndDepartment, ReadIdAndName)
{
    const auto buildings = fixtureRecords<ZDMBuilding>("people.xml", u"buildings/building", 2);
    ASSERT_EQ(buildings.size(), 2);
    EXPECT_EQ(baseFields(*buildings[0]), QStringList({"objectId: 51", "name: North"}));
    EXPECT_EQ(baseFields(*buildings[1]), QStringList({"objectId: 51", "name: North Annex"}));
    const auto departments = fixtureRecords<ZDMDepartment>("people.xml", u"departments/department", 1);
    ASSERT_EQ(departments.size(), 1);
    EXPECT_EQ(baseFields(*departments[0]), QStringList({"objectId: 61", "name: Finance"}));
    EXPECT_EQ(baseFields(ZDMDepartment()), QStringList({"objectId: -1", "name: \"\""}));
    expectCopyHoldsTheFields(*buildings[1], baseFields);
    expectCopyHoldsTheFields(*departments[0], baseFields);
}

TEST(ZDMUser, ReadsEveryKeyAndNamesItsBuildingAndDepartment)
{
    const auto users = fixtureRecords<ZDMUser>("people.xml", u"users/user", 2);
    ASSERT_EQ(users.size(), 2);
    EXPECT_EQ(userFields(*users[0]),
              QStringList({"objectId: -1", "name: \"\"", "isAdmin: NO", "building: North #-1",
                           "department: Finance #-1", "email: jdoe@example.com", "isFromLdap: NO",
                           "ldapServerID: 3", "ldapUserID: uid-7", "phone: 555-0101", "position: Analyst",
                           "realName: Jane Doe", "room: 204", "username: jdoe"}));
    // Without "building" and "department": records named "", not none.
    EXPECT_EQ(userFields(*users[1]),
              QStringList({"objectId: -1", "name: \"\"", "isAdmin: NO", "building: \"\" #-1",
                           "department: \"\" #-1", "email: \"\"", "isFromLdap: NO", "ldapServerID: 0",
                           "ldapUserID: \"\"", "phone: \"\"", "position: \"\"", "realName: Rick Roe",
                           "room: \"\"", "username: rroe"}));
    ASSERT_TRUE(users[1]->building());
    EXPECT_FALSE(users[1]->building()->name().isNull());

    EXPECT_EQ(
        userFields(ZDMUser()),
        QStringList({"objectId: -1", "name: \"\"", "isAdmin: NO", "building: (none)", "department: (none)",
                     "email: \"\"", "isFromLdap: NO", "ldapServerID: 0", "ldapUserID: \"\"", "phone: \"\"",
                     "position: \"\"", "realName: \"\"", "room: \"\"", "username: \"\""}));
}

TEST(ZDMUser, ACopyHoldsCopiesOfTheBuildingAndDepartment)
{
    const auto users = fixtureRecords<ZDMUser>("people.xml", u"users/user", 2);
    ASSERT_EQ(users.size(), 2);
    users[0]->setIsAdmin(true);
    users[0]->setIsFromLdap(true);
    expectCopyHoldsTheFields(*users[0], userFields);
    const std::shared_ptr<ZDMUser> copy = copyOf(*users[0]);
    EXPECT_NE(copy->building(), users[0]->building());
    EXPECT_NE(copy->department(), users[0]->department());
    copy->building()->setName(QStringLiteral("South"));
    EXPECT_EQ(users[0]->building()->name(), "North");
    expectCopyHoldsTheFields(ZDMUser(), userFields);
}

TEST(ZDMUsers, ListsTheUserChildren)
{
    const auto root = fixture("people.xml");
    const QList<zuno::core::ZUNOXmlNode *> lists = root->nodesAtPath(u"users");
    ASSERT_EQ(lists.size(), 2);
    const ZDMUsers full(lists[0]);
    ASSERT_TRUE(full.users());
    ASSERT_EQ(full.users()->size(), 2);
    EXPECT_EQ(full.users()->at(1)->username(), "rroe");
    const ZDMUsers empty(lists[1]);
    ASSERT_TRUE(empty.users());
    EXPECT_TRUE(empty.users()->isEmpty());
    EXPECT_FALSE(ZDMUsers().users()) << "without an element: none";

    expectCopyHoldsTheFields(full, usersFields);
    const std::shared_ptr<ZDMUsers> copy = copyOf(full);
    EXPECT_NE(copy->users(), full.users());
    EXPECT_NE(copy->users()->at(0), full.users()->at(0));
    copy->users()->removeLast();
    copy->users()->at(0)->setUsername(QStringLiteral("changed"));
    EXPECT_EQ(full.users()->size(), 2);
    EXPECT_EQ(full.users()->at(0)->username(), "jdoe");

    const std::shared_ptr<ZDMUsers> fromNone = copyOf(ZDMUsers());
    ASSERT_TRUE(fromNone->users()) << "a none list is copied as an empty one";
    EXPECT_TRUE(fromNone->users()->isEmpty());
}
