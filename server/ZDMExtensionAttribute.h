#pragma once
// An extension attribute of the inventory settings ("extensionAttributes/extensionAttribute"):
// its id, kind, section and this computer's value, which the inventory reports. A copy shares
// the very choices list of its source, so a choice added to one shows in both.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMExtensionAttribute : public ZDMBase {
public:
    explicit ZDMExtensionAttribute(const core::ZUNOXmlNode *node = nullptr);

    ZDM_INTEGER(type, setType)
    ZDM_TEXT(promptInSection, setPromptInSection, ZDMFields::emptyText())
    // Read from "valueOnThisComputer".
    ZDM_TEXT(valueOnClient, setValueOnClient, ZDMFields::emptyText())
    ZDM_SHARED_TEXT_LIST(choices, setChoices, std::make_shared<QStringList>())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
