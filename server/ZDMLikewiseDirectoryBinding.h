#pragma once
// A binding made by the Likewise client; it has no settings beyond a binding's own.

#include "server/ZDMDirectoryBinding.h"

namespace zuno::server {

class ZDMLikewiseDirectoryBinding : public ZDMDirectoryBinding {
public:
    explicit ZDMLikewiseDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
