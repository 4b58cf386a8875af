#pragma once
// A package of the server's catalogue ("packages/package") with its payloads and installer
// choices. action and updateAutorun are the host's, never read: a package read from a
// document equals no package, not even its own copy, until the host sets both.
//
// submissionString inserts the texts as they are, in the server's own format: a name that
// holds "&" shifts the server's fields.

#include "server/ZDMBase.h"
#include "server/ZDMOsInstallCategory.h"
#include "server/ZDMPayload.h"

namespace zuno::server {

class ZDMPackage : public ZDMBase {
public:
    explicit ZDMPackage(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(filename, setFilename)
    ZDM_TEXT(groupID, setGroupID)
    ZDM_TEXT(priority, setPriority)
    ZDM_TEXT(info, setInfo)
    ZDM_TEXT(notes, setNotes)
    ZDM_FLAG(displayFillUserTemplate, isDisplayFillUserTemplate, setDisplayFillUserTemplate)
    ZDM_FLAG(displayBootVolumeRequired, isDisplayBootVolumeRequired, setDisplayBootVolumeRequired)
    ZDM_FLAG(displayFillExistingUsers, isDisplayFillExistingUsers, setDisplayFillExistingUsers)
    ZDM_FLAG(displayIfSWU, isDisplayIfSWU, setDisplayIfSWU)
    ZDM_FLAG(displayRebootRequired, isDisplayRebootRequired, setDisplayRebootRequired)
    ZDM_FLAG(displayUninstall, isDisplayUninstall, setDisplayUninstall)
    ZDM_FLAG(displayIndexed, isDisplayIndexed, setDisplayIndexed)
    ZDM_TEXT(stage, setStage)
    ZDM_TEXT(osRequirements, setOsRequirements)
    ZDM_TEXT(requiredProcessor, setRequiredProcessor)
    ZDM_TEXT(switchWithPackageID, setSwitchWithPackageID)
    ZDM_FLAG(displayAdobeInstall, isDisplayAdobeInstall, setDisplayAdobeInstall)
    ZDM_FLAG(displayAdobeInstallerImage, isDisplayAdobeInstallerImage, setDisplayAdobeInstallerImage)
    ZDM_FLAG(displayAdobeUpdater, isDisplayAdobeUpdater, setDisplayAdobeUpdater)
    ZDM_TEXT(adobeInstallerImageID, setAdobeInstallerImageID)
    ZDM_TEXT(parentPackageID, setParentPackageID)
    ZDM_TEXT(packageSerialNumber, setPackageSerialNumber)
    ZDM_TEXT(basePath, setBasePath)
    ZDM_FLAG(displayIgnoreConflictingProcesses, isDisplayIgnoreConflictingProcesses,
             setDisplayIgnoreConflictingProcesses)
    ZDM_FLAG(displaySuppressFromDock, isDisplaySuppressFromDock, setDisplaySuppressFromDock)
    ZDM_FLAG(displaySuppressEULA, isDisplaySuppressEULA, setDisplaySuppressEULA)
    ZDM_FLAG(displaySuppressRegistration, isDisplaySuppressRegistration, setDisplaySuppressRegistration)
    ZDM_FLAG(displaySuppressUpdates, isDisplaySuppressUpdates, setDisplaySuppressUpdates)
    ZDM_TEXT(installLanguage, setInstallLanguage)
    ZDM_TEXT(selfHealingAction, setSelfHealingAction)
    ZDM_FLAG(displaySelfHealingNotify, isDisplaySelfHealingNotify, setDisplaySelfHealingNotify)
    ZDM_FLAG(displayOsInstall, isDisplayOsInstall, setDisplayOsInstall)
    ZDM_LIST(ZDMPayload, payloads, setPayloads)
    ZDM_LIST(ZDMOsInstallCategory, osInstallCategories, setOsInstallCategories)
    ZDM_TEXT(action, setAction)
    ZDM_TEXT(updateAutorun, setUpdateAutorun)

    // "Package ID: 12, Name: Drivers, Action: Install, FUT: YES, FEU: NO, Update Autorun true";
    // a none text shows as "(null)".
    QString description() const;
    // The package's line of the server's legacy submission, the same six values in its fixed
    // fifteen fields: "12&Drivers&Install&YES&NO&true&&No&No&No&No&Flip4Mac WMV.mpkg&&false&false".
    QString submissionString() const;
    // Another package with the same name, action and updateAutorun texts (none matches nothing)
    // and the same fill-user-template and fill-existing-users flags.
    bool isEqual(const ZDMBase &other) const override;
    // By name without regard to case; a none name first.
    core::ZUNOStringHelpers::ComparisonResult caseInsensitiveCompare(const ZDMPackage &other) const;

    ZDM_RECORD_STEPS

private:
    // format (%1 to %6) filled with the id, name, action, the two flags and updateAutorun, in
    // one pass, so that a value holding "%1" stays as it is.
    QString withValues(const QString &format) const;
};

} // namespace zuno::server
