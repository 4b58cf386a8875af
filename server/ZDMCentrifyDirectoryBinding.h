#pragma once
// A binding made by the Centrify client, with its zone and workstation settings.

#include "server/ZDMDirectoryBinding.h"

namespace zuno::server {

class ZDMCentrifyDirectoryBinding : public ZDMDirectoryBinding {
public:
    explicit ZDMCentrifyDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(workstationMode, isWorkstationMode, setWorkstationMode)
    ZDM_TEXT(zone, setZone)
    ZDM_TEXT(preferredDomainServer, setPreferredDomainServer)
    ZDM_FLAG(overwrite, isOverwrite, setOverwrite)
    ZDM_FLAG(updatePAM, isUpdatePAM, setUpdatePAM)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
