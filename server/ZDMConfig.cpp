#include "server/ZDMConfig.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMConfig::fields()
{
    using R = ZDMConfig;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"description", &R::m_description),
                      field(u"parentConfigID", &R::m_parentConfigID), field(u"homepage", &R::m_homepage),
                      field(u"sshUsername", &R::m_sshUsername), field(u"sshPassword", &R::m_sshPassword),
                      field(u"createAccount", &R::m_createAccount), field(u"hideAccount", &R::m_hideAccount),
                      field(u"secureSSH", &R::m_secureSSH), field(u"packageID", &R::m_packageIDs),
                      field(u"scriptID", &R::m_scriptIDs), field(u"printerID", &R::m_printerIDs),
                      field(u"bindingID", &R::m_bindingIDs), field(u"partition", &R::m_partitions));
}

ZDM_DEFINE_RECORD(ZDMConfig, ZDMBase)

} // namespace zuno::server
