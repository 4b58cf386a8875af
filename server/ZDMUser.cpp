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

void ZDMUser::readElement(core::ZUNOXmlElementReader &element)
{
    // Each name as readText finds it: the attribute, else the first child of that name.
    QString building;
    QString department;
    bool buildingRead = element.attribute(u"building", &building);
    bool departmentRead = element.attribute(u"department", &department);
    auto readInto = [](QString &text) {
        return [&text](core::ZUNOXmlElementReader &child) { text = child.readText(); };
    };
    readElementFields(element, *this, fields(), [&](core::ZUNOXmlElementReader &child) {
        return readFirstChildNamed(child, u"building", buildingRead, readInto(building)) ||
               readFirstChildNamed(child, u"department", departmentRead, readInto(department));
    });
    m_building = recordNamed<ZDMBuilding>(textValue(building));
    m_department = recordNamed<ZDMDepartment>(textValue(department));
}

ZDM_DEFINE_COPY(ZDMUser, ZDMBase)

} // namespace zuno::server
