#pragma once
// The inventory settings of a configuration document ("kesmarPrefs"): what an inventory
// collects, the fields it asks for, the paths it searches and the extension attributes it
// reports. A missing "gsx" key reads YES; a record made without an element has gsx NO.

#include "server/ZDMBase.h"
#include "server/ZDMCustomPath.h"
#include "server/ZDMExtensionAttribute.h"
#include "server/ZDMField.h"

namespace zuno::server {

class ZDMKesmarPrefs : public ZDMBase {
public:
    explicit ZDMKesmarPrefs(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(ldap, isLdapEnabled, setLdap)
    ZDM_FLAG(gsx, isGsxEnabled, setGsx)
    ZDM_FLAG(includeFonts, isIncludeFonts, setIncludeFonts)
    ZDM_FLAG(includePlugins, isIncludePlugins, setIncludePlugins)
    ZDM_FLAG(includeSWU, isIncludeSWU, setIncludeSWU)
    ZDM_FLAG(calculateSizes, isCalculateSizes, setCalculateSizes)
    ZDM_FLAG(includePackages, isIncludePackages, setIncludePackages)
    ZDM_FLAG(includeTasks, isIncludeTasks, setIncludeTasks)
    ZDM_FLAG(includeAccounts, isIncludeAccounts, setIncludeAccounts)
    ZDM_FLAG(includeHiddenAccounts, isIncludeHiddenAccounts, setIncludeHiddenAccounts)
    ZDM_FLAG(includePrinters, isIncludePrinters, setIncludePrinters)
    ZDM_FLAG(includeServices, isIncludeServices, setIncludeServices)
    ZDM_FLAG(includeUnixReports, isIncludeUnixReports, setIncludeUnixReports)
    ZDM_LIST(ZDMField, fields, setFields)
    ZDM_LIST(ZDMCustomPath, customPaths, setCustomPaths)
    ZDM_SHARED_LIST(ZDMExtensionAttribute, extensionAttributes, setExtensionAttributes)

    // The record steps by hand: the usual name of the field table is this class's getter of
    // its field list.
protected:
    void inflate(const core::ZUNOXmlNode *node);
    void readElement(core::ZUNOXmlElementReader &element) override;
    std::shared_ptr<ZDMBase> newRecord() const override;
    void copyFieldsTo(ZDMBase &copy) const override;

private:
    static auto fieldTable();
};

} // namespace zuno::server
