#pragma once
// A building of the configuration document ("buildings/building"); the root record looks
// buildings up by id and name.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMBuilding : public ZDMBase {
public:
    explicit ZDMBuilding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
