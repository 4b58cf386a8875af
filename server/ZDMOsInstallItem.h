#pragma once
// A choice of an operating-system installer category ("osInstallCategory/osInstallItem").

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMOsInstallItem : public ZDMBase {
public:
    explicit ZDMOsInstallItem(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(label, setLabel)
    ZDM_TEXT(itemDescription, setItemDescription)
    ZDM_FLAG(enabled, isEnabled, setEnabled)
    ZDM_FLAG(visible, isVisible, setVisible)
    ZDM_TEXT(value, setValue)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
