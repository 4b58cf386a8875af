#pragma once
// A privilege of the account that asked for the configuration document
// ("privileges/privilege"): its name is the element's own text; it has no id.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPrivilege : public ZDMBase {
public:
    explicit ZDMPrivilege(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
