#pragma once
// A payload of a package ("package/payload").

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPayload : public ZDMBase {
public:
    explicit ZDMPayload(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(code, setCode)
    ZDM_TEXT(shortName, setShortName)
    ZDM_TEXT(longName, setLongName)
    ZDM_TEXT(version, setVersion)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
