#pragma once
// A partition of a configuration (the "partition" children of a config element).

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPartition : public ZDMBase {
public:
    explicit ZDMPartition(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(appendToName, setAppendToName)
    ZDM_TEXT(configID, setConfigID)
    ZDM_TEXT(packageID, setPackageID)
    ZDM_TEXT(format, setFormat)
    ZDM_TEXT(size, setSize)
    ZDM_TEXT(maxPercent, setMaxPercent)
    ZDM_FLAG(restore, isRestore, setRestore)
    ZDM_FLAG(reimage, isReimage, setReimage)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
