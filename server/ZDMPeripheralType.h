#pragma once
// The server's definition of a kind of peripheral ("peripheralTypes/peripheralType") with its
// custom fields in document order.

#include "server/ZDMBase.h"
#include "server/ZDMPeripheralTypeField.h"

namespace zuno::server {

class ZDMPeripheralType : public ZDMBase {
public:
    explicit ZDMPeripheralType(const core::ZUNOXmlNode *node = nullptr);

    ZDM_SHARED_LIST(ZDMPeripheralTypeField, peripheralTypeFields, setPeripheralTypeFields,
                    std::make_shared<QList<std::shared_ptr<ZDMPeripheralTypeField>>>())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
