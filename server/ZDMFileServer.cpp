#include "server/ZDMFileServer.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMFileServer::fields()
{
    using R = ZDMFileServer;
    return std::tuple(field(u"id", &R::m_objectId), field(u"displayname", &R::m_name), field(u"ip", &R::m_ip),
                      field(u"share", &R::m_share), field(u"type", &R::m_type), field(u"zone", &R::m_zone),
                      field(u"domain", &R::m_domain), field(u"username", &R::m_username),
                      field(u"password", &R::m_password), field(u"adminUsername", &R::m_adminUsername),
                      field(u"adminPassword", &R::m_adminPassword), field(u"port", &R::m_port),
                      field(u"backupID", &R::m_backupID), field(u"master", &R::m_master));
}

ZDM_DEFINE_RECORD(ZDMFileServer, ZDMBase)

} // namespace zuno::server
