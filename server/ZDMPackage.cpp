#include "server/ZDMPackage.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

namespace {

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

auto ZDMPackage::fields()
{
    using R = ZDMPackage;
    return std::tuple(
        field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"filename", &R::m_filename),
        field(u"groupid", &R::m_groupID), field(u"priority", &R::m_priority), field(u"info", &R::m_info),
        field(u"notes", &R::m_notes), field(u"fut", &R::m_displayFillUserTemplate),
        field(u"bootVolumeRequired", &R::m_displayBootVolumeRequired),
        field(u"feu", &R::m_displayFillExistingUsers), field(u"ifswu", &R::m_displayIfSWU),
        field(u"reboot", &R::m_displayRebootRequired), field(u"uninstall", &R::m_displayUninstall),
        field(u"indexed", &R::m_displayIndexed), field(u"stage", &R::m_stage),
        field(u"requirements", &R::m_osRequirements), field(u"requiredProcessor", &R::m_requiredProcessor),
        field(u"switchWithPackageID", &R::m_switchWithPackageID),
        field(u"adobeInstall", &R::m_displayAdobeInstall),
        field(u"adobeInstallerImage", &R::m_displayAdobeInstallerImage),
        field(u"adobeUpdater", &R::m_displayAdobeUpdater),
        field(u"adobeInstallerImageID", &R::m_adobeInstallerImageID),
        field(u"parentPackageID", &R::m_parentPackageID),
        field(u"packageSerialNumber", &R::m_packageSerialNumber), field(u"basePath", &R::m_basePath),
        field(u"ignoreConflictingProcesses", &R::m_displayIgnoreConflictingProcesses),
        field(u"suppressFromDock", &R::m_displaySuppressFromDock),
        field(u"suppressEULA", &R::m_displaySuppressEULA),
        field(u"suppressRegistration", &R::m_displaySuppressRegistration),
        field(u"suppressUpdates", &R::m_displaySuppressUpdates),
        field(u"installLanguage", &R::m_installLanguage),
        field(u"selfHealingAction", &R::m_selfHealingAction),
        field(u"selfHealingNotify", &R::m_displaySelfHealingNotify),
        field(u"osInstall", &R::m_displayOsInstall), field(u"payload", &R::m_payloads),
        field(u"osInstallCategory", &R::m_osInstallCategories), field(&R::m_action),
        field(&R::m_updateAutorun));
}

ZDM_DEFINE_RECORD(ZDMPackage, ZDMBase)

QString ZDMPackage::withValues(const QString &format) const
{
    return format.arg(QString::number(m_objectId), described(m_name), described(m_action),
                      yesNo(m_displayFillUserTemplate), yesNo(m_displayFillExistingUsers),
                      described(m_updateAutorun));
}

QString ZDMPackage::description() const
{
    return withValues(
        QStringLiteral("Package ID: %1, Name: %2, Action: %3, FUT: %4, FEU: %5, Update Autorun %6"));
}

QString ZDMPackage::submissionString() const
{
    return withValues(QStringLiteral("%1&%2&%3&%4&%5&%6&&No&No&No&No&Flip4Mac WMV.mpkg&&false&false"));
}

bool ZDMPackage::isEqual(const ZDMBase &other) const
{
    const auto *package = dynamic_cast<const ZDMPackage *>(&other);
    return package && equalTexts(m_name, package->m_name) && equalTexts(m_action, package->m_action) &&
           equalTexts(m_updateAutorun, package->m_updateAutorun) &&
           m_displayFillUserTemplate == package->m_displayFillUserTemplate &&
           m_displayFillExistingUsers == package->m_displayFillExistingUsers;
}

core::ZUNOStringHelpers::ComparisonResult ZDMPackage::caseInsensitiveCompare(const ZDMPackage &other) const
{
    return compareCaseInsensitive(m_name, other.m_name);
}

} // namespace zuno::server
