#pragma once
// A Dock item of the server's catalogue ("dock_items/dock_item"). Its action is always
// "Add To Beginning" at first, also without an element. Dock items are equal when name and
// action are the same texts (a none text equals nothing).

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMDockItem : public ZDMBase {
public:
    explicit ZDMDockItem(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(path, setPath)
    ZDM_TEXT(type, setType)
    ZDM_TEXT(contents, setContents)
    ZDM_TEXT(action, setAction)

    // "Dock Item ID: %ld, Name: %@, Action %@"; a none text shows as "(null)".
    QString description() const;
    bool isEqual(const ZDMBase &other) const override;
    // By name without regard to case; a none name first.
    core::ZUNOStringHelpers::ComparisonResult caseInsensitiveCompare(const ZDMDockItem &other) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
