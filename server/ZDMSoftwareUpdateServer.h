#pragma once
// A software update server of the configuration document ("suses/sus"); its name is read
// from "displayname".

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMSoftwareUpdateServer : public ZDMBase {
public:
    explicit ZDMSoftwareUpdateServer(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(ipAddress, setIpAddress, ZDMFields::emptyText())
    ZDM_TEXT(port, setPort, ZDMFields::emptyText())
    ZDM_FLAG(systemWide, systemWide, setSystemWide)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
