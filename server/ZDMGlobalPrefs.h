#pragma once
// The client settings of a configuration document ("globalPrefs"): start-up, login-hook,
// delay and inventory options.
//
// runKesmarPassword is held as the server sends it, in memory only; nothing here shows it.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMGlobalPrefs : public ZDMBase {
public:
    explicit ZDMGlobalPrefs(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(randomDelay, setRandomDelay)
    ZDM_TEXT(delay, setDelay)
    ZDM_FLAG(loadBalanced, isLoadBalanced, setLoadBalanced)
    ZDM_TEXT(freeSpace, setFreeSpace)
    ZDM_FLAG(createStartupScript, isCreateStartupScript, setCreateStartupScript)
    ZDM_FLAG(startupLog, isStartupLog, setStartupLog)
    ZDM_FLAG(startupPolicies, isStartupPolicies, setStartupPolicies)
    ZDM_FLAG(startupSSH, isStartupSSH, setStartupSSH)
    ZDM_FLAG(createHooks, isCreateHooks, setCreateHooks)
    ZDM_FLAG(hookLog, isHookLog, setHookLog)
    ZDM_FLAG(hookPolicies, isHookPolicies, setHookPolicies)
    ZDM_FLAG(hookHideRestore, isHookHideRestore, setHookHideRestore)
    ZDM_FLAG(backgroundHooks, isBackgroundHooks, setBackgroundHooks)
    ZDM_FLAG(installVNC, isInstallVNC, setInstallVNC)
    ZDM_FLAG(runKesmar, isRunKesmar, setRunKesmar)
    ZDM_TEXT(runKesmarAsUser, setRunKesmarAsUser)
    ZDM_TEXT(runKesmarPassword, setRunKesmarPassword)
    ZDM_TEXT(compareCachedUsing, setCompareCachedUsing)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
