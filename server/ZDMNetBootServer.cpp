#include "server/ZDMNetBootServer.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMNetBootServer::fields()
{
    using R = ZDMNetBootServer;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"server", &R::m_server), field(u"args", &R::m_args), field(u"file", &R::m_file),
                      field(u"device", &R::m_device));
}

ZDM_DEFINE_RECORD(ZDMNetBootServer, ZDMBase)

} // namespace zuno::server
