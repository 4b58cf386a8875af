#pragma once
// The server's configuration document ("/brenic.zxml"): the institution's settings, the
// catalogue, servers, sites, computers and the record of the computer the request named. Its
// objectId and name are not read.
//
// The four single records (globalPrefs, kesmarPrefs, thisComputer, errors) are always present:
// each is built from the root's first child of that name, or without an element when there is
// none. The lists are none only for a record built without an element (a document that did
// not parse); a missing container reads as an empty list.

#include "server/ZDMBase.h"
#include "server/ZDMBuilding.h"
#include "server/ZDMComputer.h"
#include "server/ZDMComputerGroup.h"
#include "server/ZDMConfig.h"
#include "server/ZDMDepartment.h"
#include "server/ZDMDirectoryBinding.h"
#include "server/ZDMDockItem.h"
#include "server/ZDMErrors.h"
#include "server/ZDMFileServer.h"
#include "server/ZDMGlobalPrefs.h"
#include "server/ZDMGroup.h"
#include "server/ZDMKesmarPrefs.h"
#include "server/ZDMNetBootServer.h"
#include "server/ZDMNetworkSegment.h"
#include "server/ZDMPackage.h"
#include "server/ZDMPeripheralType.h"
#include "server/ZDMPrinter.h"
#include "server/ZDMPrivilege.h"
#include "server/ZDMScript.h"
#include "server/ZDMSoftwareUpdateServer.h"
#include "server/ZDMThisComputer.h"

namespace zuno::server {

class ZDMBrenic : public ZDMBase {
public:
    explicit ZDMBrenic(const core::ZUNOXmlNode *node = nullptr);

    // The document is read while it streams: the records are filled as their elements come,
    // with no tree of the whole document (tens of megabytes with the computers of a site).
    static constexpr bool readWhileStreaming = true;

    ZDM_TEXT(institution, setInstitution)
    ZDM_TEXT(product, setProduct)
    ZDM_TEXT(ovanePath, setOvanePath)
    ZDM_TEXT(vrqUrl, setVrqUrl)
    ZDM_FLAG(validCertificate, validCertificate, setValidCertificate)

    ZDM_LIST(ZDMConfig, configs, setConfigs)
    ZDM_LIST(ZDMGroup, groups, setGroups)
    ZDM_LIST(ZDMPackage, packages, setPackages)
    ZDM_LIST(ZDMScript, scripts, setScripts)
    ZDM_SHARED_LIST(ZDMFileServer, fileServers, setFileServers)
    ZDM_SHARED_LIST(ZDMSoftwareUpdateServer, softwareUpdateServers, setSoftwareUpdateServers)
    ZDM_SHARED_LIST(ZDMBuilding, buildings, setBuildings)
    ZDM_SHARED_LIST(ZDMDepartment, departments, setDepartments)
    ZDM_LIST(ZDMDirectoryBinding, directoryBindings, setDirectoryBindings)
    ZDM_SHARED_LIST(ZDMNetBootServer, netBootServers, setNetBootServers)
    ZDM_LIST(ZDMPrinter, printers, setPrinters)
    ZDM_LIST(ZDMDockItem, dockItems, setDockItems)
    ZDM_LIST(ZDMComputer, computers, setComputers)
    ZDM_LIST(ZDMComputerGroup, computerGroups, setComputerGroups)
    ZDM_SHARED_LIST(ZDMNetworkSegment, networkSegments, setNetworkSegments)
    ZDM_SHARED_LIST(ZDMPrivilege, privileges, setPrivileges)
    ZDM_SHARED_LIST(ZDMPeripheralType, peripheralTypes, setPeripheralTypes)

    ZDM_RECORD(ZDMGlobalPrefs, globalPrefs, setGlobalPrefs)
    ZDM_RECORD(ZDMKesmarPrefs, kesmarPrefs, setKesmarPrefs)
    ZDM_RECORD(ZDMThisComputer, thisComputer, setThisComputer)
    ZDM_RECORD(ZDMErrors, errors, setErrors)

    // Lookups: the first record from the front whose objectId, or name (exactly, case
    // included; a none name never matches), is the one asked for; none or -1 when there is
    // no such record.
    std::shared_ptr<ZDMBuilding> findBuildingById(int objectId) const;
    std::shared_ptr<ZDMBuilding> findBuildingByName(const QString &name) const;
    int findBuildingIdx(int objectId) const;
    int findBuildingIdxByName(const QString &name) const;
    std::shared_ptr<ZDMDepartment> findDepartmentById(int objectId) const;
    std::shared_ptr<ZDMDepartment> findDepartmentByName(const QString &name) const;
    int findDepartmentIdx(int objectId) const;
    int findDepartmentIdxByName(const QString &name) const;
    std::shared_ptr<ZDMFileServer> findFileServerById(int objectId) const;
    std::shared_ptr<ZDMFileServer> findFileServerByName(const QString &name) const;
    std::shared_ptr<ZDMSoftwareUpdateServer> findSoftwareUpdateServerById(int objectId) const;
    std::shared_ptr<ZDMSoftwareUpdateServer> findSoftwareUpdateServerByName(const QString &name) const;
    std::shared_ptr<ZDMNetBootServer> findNetBootServerById(int objectId) const;
    std::shared_ptr<ZDMNetBootServer> findNetBootServerByName(const QString &name) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
