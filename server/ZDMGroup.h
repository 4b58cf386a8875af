#pragma once
// A group of the configuration document ("groups/group"): its id and name only.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMGroup : public ZDMBase {
public:
    explicit ZDMGroup(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
