#pragma once
// A network segment of the configuration document ("network_segments/network_segment"): an
// address range tied by id to a building, a department and servers (the ids are not resolved
// here).

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMNetworkSegment : public ZDMBase {
public:
    explicit ZDMNetworkSegment(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(startingIPAddress, setStartingIPAddress)
    ZDM_TEXT(endingIPAddress, setEndingIPAddress)
    ZDM_INTEGER(buildingID, setBuildingID)
    ZDM_INTEGER(departmentID, setDepartmentID)
    ZDM_INTEGER(fileServerID, setFileServerID)
    ZDM_INTEGER(softwareUpdateServerID, setSoftwareUpdateServerID)
    ZDM_INTEGER(netBootServerID, setNetBootServerID)

    // Whether the dotted IPv4 address (its ":port" ignored) lies in the segment's range, both
    // ends included, in address order; NO for a malformed address, an end that is none or
    // malformed, or ends in different a.b blocks.
    bool isIPAddressIncluded(const QString &address) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
