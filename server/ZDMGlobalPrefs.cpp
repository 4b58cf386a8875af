#include "server/ZDMGlobalPrefs.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMGlobalPrefs::fields()
{
    using R = ZDMGlobalPrefs;
    return std::tuple(
        field(u"randomDelay", &R::m_randomDelay), field(u"delay", &R::m_delay),
        field(u"loadBalance", &R::m_loadBalanced), field(u"freeSpace", &R::m_freeSpace),
        field(u"createStartupScript", &R::m_createStartupScript), field(u"startupLog", &R::m_startupLog),
        field(u"startupPolicies", &R::m_startupPolicies), field(u"startupSSH", &R::m_startupSSH),
        field(u"createHooks", &R::m_createHooks), field(u"hookLog", &R::m_hookLog),
        field(u"hookPolicies", &R::m_hookPolicies), field(u"hookHideRestore", &R::m_hookHideRestore),
        field(u"backgroundHooks", &R::m_backgroundHooks), field(u"installVNC", &R::m_installVNC),
        field(u"runKesmar", &R::m_runKesmar), field(u"runKesmarAsUser", &R::m_runKesmarAsUser),
        field(u"runKesmarPassword", &R::m_runKesmarPassword),
        field(u"compareCachedUsing", &R::m_compareCachedUsing));
}

ZDM_DEFINE_RECORD(ZDMGlobalPrefs, ZDMBase)

} // namespace zuno::server
