#include "server/ZDMComputerInfo.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMComputerInfo::fields()
{
    using R = ZDMComputerInfo;
    return std::tuple(
        field(u"site_id", &R::m_siteId), field(u"site_name", &R::m_siteName), field(u"name", &R::m_name),
        field(u"computer_id", &R::m_computerID), field(u"asset_tag", &R::m_assetTag),
        field(u"bar_code_1", &R::m_barCode1), field(u"bar_code_2", &R::m_barCode2),
        field(u"defFileServer", &R::m_defaultFileServerID), field(u"fileserver", &R::m_fileServerID),
        field(u"netbootserver", &R::m_defaultNetBootServerID),
        field(u"softwareupdateserver", &R::m_defaultSoftwareUpdateServerID),
        field(u"ssh_account", &R::m_sshAccount), field(u"ssh_password", &R::m_sshPassword));
}

ZDM_DEFINE_RECORD(ZDMComputerInfo, ZDMBase)

} // namespace zuno::server
