#pragma once
// A directory binding ("directoryBindings/directoryBinding"): how a managed computer joins a
// directory service. A document always gives plain bindings, whatever "type" names; the
// subclasses, which hold the settings of particular directory services, are made by a host and
// read only these eight keys from an element.
//
// password is held as the server sends it, in memory only; nothing here shows it.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMDirectoryBinding : public ZDMBase {
public:
    explicit ZDMDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(type, setType)
    ZDM_TEXT(priority, setPriority)
    ZDM_TEXT(domain, setDomain)
    ZDM_TEXT(username, setUsername)
    ZDM_TEXT(password, setPassword)
    ZDM_TEXT(ou, setOu)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
