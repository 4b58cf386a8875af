#pragma once
// A NetBoot server of the configuration document ("netBootServers/netBootServer").

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMNetBootServer : public ZDMBase {
public:
    explicit ZDMNetBootServer(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(server, setServer, ZDMFields::emptyText())
    ZDM_TEXT(args, setArgs, ZDMFields::emptyText())
    ZDM_TEXT(file, setFile, ZDMFields::emptyText())
    ZDM_TEXT(device, setDevice, ZDMFields::emptyText())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
