#pragma once
// A department of the configuration document ("departments/department"); the root record
// looks departments up by id and name.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMDepartment : public ZDMBase {
public:
    explicit ZDMDepartment(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
