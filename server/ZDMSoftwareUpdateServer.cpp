#include "server/ZDMSoftwareUpdateServer.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMSoftwareUpdateServer::fields()
{
    using R = ZDMSoftwareUpdateServer;
    return std::tuple(field(u"id", &R::m_objectId), field(u"displayname", &R::m_name),
                      field(u"ip", &R::m_ipAddress), field(u"port", &R::m_port),
                      field(u"systemwide", &R::m_systemWide));
}

ZDM_DEFINE_RECORD(ZDMSoftwareUpdateServer, ZDMBase)

} // namespace zuno::server
