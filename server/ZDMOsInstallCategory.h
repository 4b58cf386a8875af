#pragma once
// A category of operating-system installer choices of a package ("package/osInstallCategory").

#include "server/ZDMBase.h"
#include "server/ZDMOsInstallItem.h"

namespace zuno::server {

class ZDMOsInstallCategory : public ZDMBase {
public:
    explicit ZDMOsInstallCategory(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(label, setLabel)
    ZDM_TEXT(categoryDescription, setCategoryDescription)
    ZDM_FLAG(enabled, isEnabled, setEnabled)
    ZDM_FLAG(visible, isVisible, setVisible)
    ZDM_TEXT(value, setValue)
    ZDM_LIST(ZDMOsInstallItem, osInstallItems, setOsInstallItems)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
