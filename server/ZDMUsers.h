#pragma once
// The users of whatever element the host gives: one ZDMUser for each "user" child.

#include "server/ZDMBase.h"
#include "server/ZDMUser.h"

namespace zuno::server {

class ZDMUsers : public ZDMBase {
public:
    explicit ZDMUsers(const core::ZUNOXmlNode *node = nullptr);

    ZDM_LIST(ZDMUser, users, setUsers)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
