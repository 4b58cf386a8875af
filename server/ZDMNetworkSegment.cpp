#include "server/ZDMNetworkSegment.h"

#include "core/ZUNOValidateIP.h"
#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMNetworkSegment::fields()
{
    using R = ZDMNetworkSegment;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name),
                      field(u"start", &R::m_startingIPAddress), field(u"end", &R::m_endingIPAddress),
                      field(u"building", &R::m_buildingID), field(u"department", &R::m_departmentID),
                      field(u"file", &R::m_fileServerID), field(u"sus", &R::m_softwareUpdateServerID),
                      field(u"netboot", &R::m_netBootServerID));
}

ZDM_DEFINE_RECORD(ZDMNetworkSegment, ZDMBase)

bool ZDMNetworkSegment::isIPAddressIncluded(const QString &address) const
{
    return core::ZUNOValidateIP::isIpAddress(address, m_startingIPAddress, m_endingIPAddress);
}

} // namespace zuno::server
