#pragma once
// A managed computer ("computers/computer"). Seventeen keys come from the element; the other
// fields are the host's to fill (hardware, system, purchasing and report texts). Every computer,
// read or made empty, also gets fresh default server and user records, two empty peripheral
// lists and four dates of the moment it was made (one read of the process's clock). The ids
// name the computer's department, building and servers without resolving them.
//
// sshPassword is held as the server sends it, in memory only; nothing here shows it.

#include "server/ZDMBase.h"
#include "server/ZDMFileServer.h"
#include "server/ZDMNetBootServer.h"
#include "server/ZDMPeripheral.h"
#include "server/ZDMSoftwareUpdateServer.h"
#include "server/ZDMUser.h"

namespace zuno::server {

class ZDMComputer : public ZDMBase {
public:
    explicit ZDMComputer(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(macAddress, setMacAddress, ZDMFields::emptyText())
    ZDM_TEXT(ipAddress, setIpAddress, ZDMFields::emptyText())
    ZDM_TEXT(altMacAddress, setAltMacAddress, ZDMFields::emptyText())
    ZDM_TEXT(udid, setUdid, ZDMFields::emptyText())
    ZDM_TEXT(altIPAddress, setAltIPAddress, ZDMFields::emptyText())
    ZDM_TEXT(assetTag, setAssetTag, ZDMFields::emptyText())
    ZDM_TEXT(sshUsername, setSshUsername, ZDMFields::emptyText())
    ZDM_TEXT(sshPassword, setSshPassword, ZDMFields::emptyText())
    ZDM_TEXT(username, setUsername)
    ZDM_TEXT(realName, setRealName)
    ZDM_INTEGER(departmentID, setDepartmentID)
    ZDM_INTEGER(buildingID, setBuildingID)
    ZDM_INTEGER(fileServerID, setFileServerID)
    ZDM_INTEGER(netBootServerID, setNetBootServerID)
    ZDM_INTEGER(softwareUpdateServerID, setSoftwareUpdateServerID)

    ZDM_TEXT(appleCareID, setAppleCareID, ZDMFields::emptyText())
    ZDM_TEXT(barCode1, setBarCode1, ZDMFields::emptyText())
    ZDM_TEXT(barCode2, setBarCode2, ZDMFields::emptyText())
    ZDM_TEXT(bootRom, setBootRom, ZDMFields::emptyText())
    ZDM_TEXT(busSpeed, setBusSpeed, ZDMFields::emptyText())
    ZDM_TEXT(cacheSize, setCacheSize, ZDMFields::emptyText())
    ZDM_INTEGER(computerId, setComputerId, -1)
    ZDM_TEXT(computerName, setComputerName, ZDMFields::emptyText())
    ZDM_RECORD(ZDMFileServer, defaultFileServer, setDefaultFileServer)
    ZDM_RECORD(ZDMNetBootServer, defaultNetBootServer, setDefaultNetBootServer)
    ZDM_RECORD(ZDMSoftwareUpdateServer, defaultSoftwareUpdateServer, setDefaultSoftwareUpdateServer)
    ZDM_TEXT(error, setError, ZDMFields::emptyText())
    ZDM_FLAG(isManual, isManual, setIsManual)
    ZDM_DATE(leaseExpDate, setLeaseExpDate)
    ZDM_FLAG(isLeased, isLeased, setIsLeased)
    ZDM_INTEGER(lifeExpectancy, setLifeExpectancy, 3)
    ZDM_TEXT(make, setMake, ZDMFields::emptyText())
    ZDM_TEXT(model, setModel, ZDMFields::emptyText())
    ZDM_TEXT(nicSpeed, setNicSpeed, ZDMFields::emptyText())
    ZDM_INTEGER(openRamSlots, setOpenRamSlots)
    ZDM_TEXT(opticalDrive, setOpticalDrive, ZDMFields::emptyText())
    ZDM_TEXT(osAppleCareID, setOsAppleCareID, ZDMFields::emptyText())
    ZDM_DATE(osAppleCareIDExpires, setOsAppleCareIDExpires)
    ZDM_TEXT(osBuild, setOsBuild, ZDMFields::emptyText())
    ZDM_TEXT(osName, setOsName, ZDMFields::emptyText())
    ZDM_TEXT(osVersion, setOsVersion, ZDMFields::emptyText())
    ZDM_LIST(ZDMPeripheral, peripherals, setPeripherals)
    ZDM_LIST(ZDMPeripheral, removedPeripherals, setRemovedPeripherals)
    ZDM_DATE(poDate, setPoDate)
    ZDM_TEXT(poNumber, setPoNumber, ZDMFields::emptyText())
    ZDM_TEXT(processorArchitecture, setProcessorArchitecture, ZDMFields::emptyText())
    ZDM_INTEGER(processorCount, setProcessorCount, 1)
    ZDM_TEXT(processorSpeed, setProcessorSpeed, ZDMFields::emptyText())
    ZDM_TEXT(processorType, setProcessorType, ZDMFields::emptyText())
    ZDM_FLAG(isPurchased, isPurchased, setIsPurchased, true)
    ZDM_TEXT(purchasePrice, setPurchasePrice, ZDMFields::emptyText())
    ZDM_TEXT(purchasingAccount, setPurchasingAccount, ZDMFields::emptyText())
    ZDM_TEXT(purchasingContact, setPurchasingContact, ZDMFields::emptyText())
    ZDM_TEXT(serialNumber, setSerialNumber, ZDMFields::emptyText())
    ZDM_TEXT(servicePack, setServicePack, ZDMFields::emptyText())
    ZDM_TEXT(topReport, setTopReport, ZDMFields::emptyText())
    ZDM_TEXT(totalRam, setTotalRam, ZDMFields::emptyText())
    ZDM_TEXT(uptimeReport, setUptimeReport, ZDMFields::emptyText())
    ZDM_RECORD(ZDMUser, user, setUser)
    ZDM_TEXT(vendor, setVendor, ZDMFields::emptyText())
    ZDM_DATE(warrantyExpDate, setWarrantyExpDate)
    ZDM_TEXT(wReport, setWReport, ZDMFields::emptyText())

    // Every computer record holds manual information and matches.
    bool hasManualInfo() const { return true; }
    bool isMatch() const { return true; }
    // Kept for hosts that call it; the addresses stay as they are.
    void swapIPs() {}

    ZDM_RECORD_STEPS

private:
    // Fresh server and user records, empty peripheral lists and the dates of now.
    void create();
};

} // namespace zuno::server
