#pragma once
// A configuration of the server ("configs/config"): its settings, the ids (as texts) of the
// packages, scripts, printers and directory bindings it uses, and its partitions. The five
// lists are shared: a setter keeps the very list it is given. A copy still holds new lists of
// copies.

#include "server/ZDMBase.h"
#include "server/ZDMPartition.h"

namespace zuno::server {

class ZDMConfig : public ZDMBase {
public:
    explicit ZDMConfig(const core::ZUNOXmlNode *node = nullptr);

    // Also the record's printable description.
    ZDM_TEXT(description, setDescription)
    ZDM_TEXT(parentConfigID, setParentConfigID)
    ZDM_TEXT(homepage, setHomepage)
    ZDM_TEXT(sshUsername, setSshUsername)
    ZDM_TEXT(sshPassword, setSshPassword)
    ZDM_FLAG(createAccount, createAccount, setCreateAccount)
    ZDM_FLAG(hideAccount, hideAccount, setHideAccount)
    ZDM_FLAG(secureSSH, isSecureSSH, setSecureSSH)
    ZDM_SHARED_TEXT_LIST(packageIDs, setPackageIDs)
    ZDM_SHARED_TEXT_LIST(scriptIDs, setScriptIDs)
    ZDM_SHARED_TEXT_LIST(printerIDs, setPrinterIDs)
    ZDM_SHARED_TEXT_LIST(bindingIDs, setBindingIDs)
    ZDM_SHARED_LIST(ZDMPartition, partitions, setPartitions)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
