#pragma once
// A script of the server's catalogue ("scripts/script"). Scripts are equal only to themselves
// and sort by name.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMScript : public ZDMBase {
public:
    explicit ZDMScript(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(filename, setFilename)
    ZDM_TEXT(info, setInfo)
    ZDM_TEXT(notes, setNotes)
    ZDM_TEXT(groupID, setGroupID)
    ZDM_TEXT(priority, setPriority)
    ZDM_TEXT(stage, setStage)
    ZDM_TEXT(osRequirements, setOsRequirements)
    // The texts of every child of the first "parameters" element, whatever their names.
    ZDM_TEXT_LIST(parameters, setParameters)

    // By name without regard to case; a none name first.
    core::ZUNOStringHelpers::ComparisonResult caseInsensitiveCompare(const ZDMScript &other) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
