#pragma once
// A field an inventory asks the user to fill ("fields/field" of the inventory settings).

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMField : public ZDMBase {
public:
    explicit ZDMField(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(label, setLabel)
    ZDM_FLAG(required, isRequired, setRequired)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
