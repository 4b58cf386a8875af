#pragma once
// A group of computers ("computer_groups/computer_group") with the names of its members.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMComputerGroup : public ZDMBase {
public:
    explicit ZDMComputerGroup(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT_LIST(members, setMembers)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
