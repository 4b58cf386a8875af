#pragma once
// The server's report of its last error in a configuration document ("errors").

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMErrors : public ZDMBase {
public:
    explicit ZDMErrors(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(lastError, setLastError)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
