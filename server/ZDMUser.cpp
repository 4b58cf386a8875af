#include "server/ZDMUser.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

namespace {

// A fresh record (id -1) that carries only a name.
template <class Record> std::shared_ptr<Record> recordNamed(const QString &name)
{
    auto record = std::make_shared<Record>();
    record->setName(name);
    return record;
}

} // namespace

auto ZDMUser::fields()
{
    using R = ZDMUser;
    return std::tuple(field(u"ldapServerID", &R::m_ldapServerID), field(u"uid", &R::m_ldapUserID),
                      field(u"username", &R::m_username), field(u"realname", &R::m_realName),
                      field(u"email", &R::m_email), field(u"phone", &R::m_phone),
                      field(u"position", &R::m_position), field(u"room", &R::m_room), field(&R::m_isAdmin),
                      field(&R::m_isFromLdap), field(&R::m_building), field(&R::m_department));
}

ZDMUser::ZDMUser(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMUser::inflate(const core::ZUNOXmlNode *node)
{
    if (!node)
        return;
    readFields(node, *this, fields());
    m_building = recordNamed<ZDMBuilding>(readText(*node, u"building"));
    m_department = recordNamed<ZDMDepartment>(readText(*node, u"department"));
}

ZDM_DEFINE_COPY(ZDMUser, ZDMBase)

} // namespace zuno::server
