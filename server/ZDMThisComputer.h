#pragma once
// The computer a configuration document was made for ("thisComputer"): the records of its
// first "computer_info", "computer_purchasing_info" and "location_info" children (none when
// missing) and its peripherals. Unlike a computer record's, a copy holds copies of the
// peripherals.

#include "server/ZDMBase.h"
#include "server/ZDMComputerInfo.h"
#include "server/ZDMComputerPurchasingInfo.h"
#include "server/ZDMLocationInfo.h"
#include "server/ZDMPeripheral.h"

namespace zuno::server {

class ZDMThisComputer : public ZDMBase {
public:
    explicit ZDMThisComputer(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD(ZDMComputerInfo, computerInfo, setComputerInfo)
    ZDM_RECORD(ZDMComputerPurchasingInfo, computerPurchasingInfo, setComputerPurchasingInfo)
    ZDM_RECORD(ZDMLocationInfo, locationInfo, setLocationInfo)
    ZDM_SHARED_LIST(ZDMPeripheral, peripherals, setPeripherals)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
