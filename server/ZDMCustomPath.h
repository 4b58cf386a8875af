#pragma once
// A path an inventory searches besides its own ("customPaths/customPath" of the inventory
// settings).

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMCustomPath : public ZDMBase {
public:
    explicit ZDMCustomPath(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(scope, setScope)
    ZDM_TEXT(path, setPath)
    ZDM_TEXT(platform, setPlatform)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
