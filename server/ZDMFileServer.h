#pragma once
// A file server of the configuration document ("fileservers/fileserver"); its name is read
// from "displayname".

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMFileServer : public ZDMBase {
public:
    explicit ZDMFileServer(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(ip, setIp, ZDMFields::emptyText())
    ZDM_TEXT(share, setShare, ZDMFields::emptyText())
    ZDM_TEXT(type, setType, ZDMFields::emptyText())
    ZDM_TEXT(zone, setZone, ZDMFields::emptyText())
    ZDM_TEXT(domain, setDomain, ZDMFields::emptyText())
    ZDM_TEXT(username, setUsername, ZDMFields::emptyText())
    ZDM_TEXT(password, setPassword, ZDMFields::emptyText())
    ZDM_TEXT(adminUsername, setAdminUsername, ZDMFields::emptyText())
    ZDM_TEXT(adminPassword, setAdminPassword, ZDMFields::emptyText())
    ZDM_TEXT(port, setPort, ZDMFields::emptyText())
    ZDM_TEXT(backupID, setBackupID)
    ZDM_FLAG(master, isMaster, setMaster)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
