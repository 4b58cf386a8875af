#pragma once
// A custom field of a peripheral type: its number, label, kind and the choices it offers.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPeripheralTypeField : public ZDMBase {
public:
    explicit ZDMPeripheralTypeField(const core::ZUNOXmlNode *node = nullptr);

    ZDM_INTEGER(fieldNumber, setFieldNumber)
    ZDM_TEXT(label, setLabel, ZDMFields::emptyText())
    ZDM_TEXT(type, setType, ZDMFields::emptyText())
    ZDM_SHARED_TEXT_LIST(choices, setChoices, std::make_shared<QStringList>())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
