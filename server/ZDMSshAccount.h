#pragma once
// An SSH account, read from an element the host chooses.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMSshAccount : public ZDMBase {
public:
    explicit ZDMSshAccount(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(username, setUsername, ZDMFields::emptyText())
    ZDM_TEXT(password, setPassword, ZDMFields::emptyText())

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
