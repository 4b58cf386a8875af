#include "server/ZDMBrenic.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

namespace {

// The record of the root's first child named key, or one built without an element.
template <class Record> std::shared_ptr<Record> singleRecord(const core::ZUNOXmlNode *root, QStringView key)
{
    return std::make_shared<Record>(root ? root->firstNodeAtPath(key) : nullptr);
}

bool hasId(const ZDMBase &record, int objectId)
{
    return record.objectId() == objectId;
}

bool hasName(const ZDMBase &record, const QString &name)
{
    return equalTexts(record.name(), name);
}

template <class Record, class Match>
int indexWhere(const ZDMRecordList<Record> &list, Match matches, const auto &wanted)
{
    if (!list)
        return -1;
    for (qsizetype index = 0; index < list->size(); ++index) {
        if (matches(*list->at(index), wanted))
            return static_cast<int>(index);
    }
    return -1;
}

template <class Record, class Match>
std::shared_ptr<Record> recordWhere(const ZDMRecordList<Record> &list, Match matches, const auto &wanted)
{
    const int index = indexWhere(list, matches, wanted);
    return index < 0 ? nullptr : list->at(index);
}

} // namespace

auto ZDMBrenic::fields()
{
    using R = ZDMBrenic;
    return std::tuple(
        field(u"institution", &R::m_institution), field(u"product", &R::m_product),
        field(u"ovane_path", &R::m_ovanePath), field(u"vrq_url", &R::m_vrqUrl),
        field(u"valid_certificate", &R::m_validCertificate), field(u"configs/config", &R::m_configs),
        field(u"groups/group", &R::m_groups), field(u"packages/package", &R::m_packages),
        field(u"scripts/script", &R::m_scripts), field(u"fileservers/fileserver", &R::m_fileServers),
        field(u"suses/sus", &R::m_softwareUpdateServers), field(u"buildings/building", &R::m_buildings),
        field(u"departments/department", &R::m_departments),
        field(u"directoryBindings/directoryBinding", &R::m_directoryBindings),
        field(u"netBootServers/netBootServer", &R::m_netBootServers),
        field(u"printers/printer", &R::m_printers), field(u"dock_items/dock_item", &R::m_dockItems),
        field(u"computers/computer", &R::m_computers),
        field(u"computer_groups/computer_group", &R::m_computerGroups),
        field(u"network_segments/network_segment", &R::m_networkSegments),
        field(u"privileges/privilege", &R::m_privileges),
        field(u"peripheralTypes/peripheralType", &R::m_peripheralTypes), field(&R::m_globalPrefs),
        field(&R::m_kesmarPrefs), field(&R::m_thisComputer), field(&R::m_errors));
}

ZDMBrenic::ZDMBrenic(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMBrenic::inflate(const core::ZUNOXmlNode *node)
{
    readFields(node, *this, fields());
    m_globalPrefs = singleRecord<ZDMGlobalPrefs>(node, u"globalPrefs");
    m_kesmarPrefs = singleRecord<ZDMKesmarPrefs>(node, u"kesmarPrefs");
    m_thisComputer = singleRecord<ZDMThisComputer>(node, u"thisComputer");
    m_errors = singleRecord<ZDMErrors>(node, u"errors");
}

void ZDMBrenic::readElement(core::ZUNOXmlElementReader &element)
{
    // The construction made each single record without an element: the first child of its
    // name replaces it.
    bool globalPrefsRead = false;
    bool kesmarPrefsRead = false;
    bool thisComputerRead = false;
    bool errorsRead = false;
    auto readInto = [](auto &record) {
        return [&record](core::ZUNOXmlElementReader &child) {
            record = initWithElement<typename std::decay_t<decltype(record)>::element_type>(child);
        };
    };
    readElementFields(element, *this, fields(), [&](core::ZUNOXmlElementReader &child) {
        return readFirstChildNamed(child, u"globalPrefs", globalPrefsRead, readInto(m_globalPrefs)) ||
               readFirstChildNamed(child, u"kesmarPrefs", kesmarPrefsRead, readInto(m_kesmarPrefs)) ||
               readFirstChildNamed(child, u"thisComputer", thisComputerRead, readInto(m_thisComputer)) ||
               readFirstChildNamed(child, u"errors", errorsRead, readInto(m_errors));
    });
}

ZDM_DEFINE_COPY(ZDMBrenic, ZDMBase)

std::shared_ptr<ZDMBuilding> ZDMBrenic::findBuildingById(int objectId) const
{
    return recordWhere(m_buildings, hasId, objectId);
}

std::shared_ptr<ZDMBuilding> ZDMBrenic::findBuildingByName(const QString &name) const
{
    return recordWhere(m_buildings, hasName, name);
}

int ZDMBrenic::findBuildingIdx(int objectId) const
{
    return indexWhere(m_buildings, hasId, objectId);
}

int ZDMBrenic::findBuildingIdxByName(const QString &name) const
{
    return indexWhere(m_buildings, hasName, name);
}

std::shared_ptr<ZDMDepartment> ZDMBrenic::findDepartmentById(int objectId) const
{
    return recordWhere(m_departments, hasId, objectId);
}

std::shared_ptr<ZDMDepartment> ZDMBrenic::findDepartmentByName(const QString &name) const
{
    return recordWhere(m_departments, hasName, name);
}

int ZDMBrenic::findDepartmentIdx(int objectId) const
{
    return indexWhere(m_departments, hasId, objectId);
}

int ZDMBrenic::findDepartmentIdxByName(const QString &name) const
{
    return indexWhere(m_departments, hasName, name);
}

std::shared_ptr<ZDMFileServer> ZDMBrenic::findFileServerById(int objectId) const
{
    return recordWhere(m_fileServers, hasId, objectId);
}

std::shared_ptr<ZDMFileServer> ZDMBrenic::findFileServerByName(const QString &name) const
{
    return recordWhere(m_fileServers, hasName, name);
}

std::shared_ptr<ZDMSoftwareUpdateServer> ZDMBrenic::findSoftwareUpdateServerById(int objectId) const
{
    return recordWhere(m_softwareUpdateServers, hasId, objectId);
}

std::shared_ptr<ZDMSoftwareUpdateServer> ZDMBrenic::findSoftwareUpdateServerByName(const QString &name) const
{
    return recordWhere(m_softwareUpdateServers, hasName, name);
}

std::shared_ptr<ZDMNetBootServer> ZDMBrenic::findNetBootServerById(int objectId) const
{
    return recordWhere(m_netBootServers, hasId, objectId);
}

std::shared_ptr<ZDMNetBootServer> ZDMBrenic::findNetBootServerByName(const QString &name) const
{
    return recordWhere(m_netBootServers, hasName, name);
}

} // namespace zuno::server
