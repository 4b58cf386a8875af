#include "server/ZDMComputer.h"

#include "platform/Clock.h"
#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMComputer::fields()
{
    using R = ZDMComputer;
    return std::tuple(
        field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"mac", &R::m_macAddress),
        field(u"ip", &R::m_ipAddress), field(u"altmac", &R::m_altMacAddress), field(u"udid", &R::m_udid),
        field(u"altip", &R::m_altIPAddress), field(u"assetTag", &R::m_assetTag),
        field(u"sshusername", &R::m_sshUsername), field(u"sshpasswordEncrypted", &R::m_sshPassword),
        field(u"username", &R::m_username), field(u"realname", &R::m_realName),
        field(u"department", &R::m_departmentID), field(u"building", &R::m_buildingID),
        field(u"fileserver", &R::m_fileServerID), field(u"netbootserver", &R::m_netBootServerID),
        field(u"softwareupdateserver", &R::m_softwareUpdateServerID), field(&R::m_appleCareID),
        field(&R::m_barCode1), field(&R::m_barCode2), field(&R::m_bootRom), field(&R::m_busSpeed),
        field(&R::m_cacheSize), field(&R::m_computerId), field(&R::m_computerName),
        field(&R::m_defaultFileServer), field(&R::m_defaultNetBootServer),
        field(&R::m_defaultSoftwareUpdateServer), field(&R::m_error), field(&R::m_isManual),
        field(&R::m_leaseExpDate), field(&R::m_isLeased), field(&R::m_lifeExpectancy), field(&R::m_make),
        field(&R::m_model), field(&R::m_nicSpeed), field(&R::m_openRamSlots), field(&R::m_opticalDrive),
        field(&R::m_osAppleCareID), field(&R::m_osAppleCareIDExpires), field(&R::m_osBuild),
        field(&R::m_osName), field(&R::m_osVersion), field(&R::m_peripherals, CopyRule::SameElements),
        field(&R::m_removedPeripherals, CopyRule::Skip), field(&R::m_poDate), field(&R::m_poNumber),
        field(&R::m_processorArchitecture), field(&R::m_processorCount), field(&R::m_processorSpeed),
        field(&R::m_processorType), field(&R::m_isPurchased), field(&R::m_purchasePrice),
        field(&R::m_purchasingAccount), field(&R::m_purchasingContact), field(&R::m_serialNumber),
        field(&R::m_servicePack), field(&R::m_topReport), field(&R::m_totalRam), field(&R::m_uptimeReport),
        field(&R::m_user), field(&R::m_vendor), field(&R::m_warrantyExpDate), field(&R::m_wReport));
}

ZDMComputer::ZDMComputer(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMComputer::inflate(const core::ZUNOXmlNode *node)
{
    readFields(node, *this, fields());
    create();
}

void ZDMComputer::readElement(core::ZUNOXmlElementReader &element)
{
    // The creation step, which reads nothing, ran at the construction.
    readElementFields(element, *this, fields());
}

void ZDMComputer::create()
{
    // One clock read, so that the four dates are the same moment.
    const QDateTime now = platform::Clock::instance().now();
    m_defaultFileServer = std::make_shared<ZDMFileServer>();
    m_defaultNetBootServer = std::make_shared<ZDMNetBootServer>();
    m_defaultSoftwareUpdateServer = std::make_shared<ZDMSoftwareUpdateServer>();
    m_leaseExpDate = now;
    m_isLeased = false;
    m_lifeExpectancy = 3;
    m_osAppleCareIDExpires = now;
    m_peripherals = std::make_shared<QList<std::shared_ptr<ZDMPeripheral>>>();
    m_removedPeripherals = std::make_shared<QList<std::shared_ptr<ZDMPeripheral>>>();
    m_poDate = now;
    m_processorCount = 1;
    m_isPurchased = true;
    m_user = std::make_shared<ZDMUser>();
    m_warrantyExpDate = now;
}

ZDM_DEFINE_COPY(ZDMComputer, ZDMBase)

} // namespace zuno::server
