#pragma once
// A printer of the server's catalogue ("printers/printer"); its action is the host's.
// Printers are equal when name and action are the same texts (a none text equals nothing) and
// makeDefault agrees, so a printer read from the document equals none until its action is set.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPrinter : public ZDMBase {
public:
    explicit ZDMPrinter(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(cups, setCups)
    ZDM_TEXT(uri, setUri)
    ZDM_TEXT(contents, setContents)
    ZDM_TEXT(gid, setGid)
    ZDM_TEXT(model, setModel)
    ZDM_TEXT(location, setLocation)
    ZDM_TEXT(stage, setStage)
    ZDM_FLAG(makeDefault, makeDefault, setMakeDefault)
    ZDM_TEXT(notes, setNotes)
    ZDM_TEXT(info, setInfo)
    ZDM_TEXT(osRequirements, setOsRequirements)
    ZDM_TEXT(action, setAction)

    bool isEqual(const ZDMBase &other) const override;
    // By name without regard to case; a none name first.
    core::ZUNOStringHelpers::ComparisonResult caseInsensitiveCompare(const ZDMPrinter &other) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
