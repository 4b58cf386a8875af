#include "catalog/engine/ZUNOPolicyOutputTranslator.h"

#include "catalog/sdk/LocalizedStrings.h"

#include <utility>

namespace ovane {

namespace {

// Output line prefix -> text key, in the order they are tried.
constexpr std::pair<const char *, const char *> kPrefixKeys[] = {
    {"Checking for policy", "GATHERING_INFORMATION"},
    {"Submitting log", "CLEANING_UP"},
    {"Mounting", "MOUNTING_DP"},
    {"Unmounting", "UNMOUNTING_DP"},
    {"Executing Policy", "GATHERING_INFORMATION"},
    {"Caching package", "CACHING_PACKAGE_WITH_NAME"},
    {"Downloading ", "DOWNLOADING_WITH_NAME"},
    {"Installing all available Software Updates", "INSTALLING_SOFTWARE_UPDATES"},
    {"Installing ", "INSTALLING_WITH_NAME"},
    {"Mapping Printer", "MAP_PRINTER_WITH_NAME"},
    {"Successfully installed", "SUCCESSFULLY_INSTALLED_WITH_NAME"},
    {"Running script", "RUNNING_SCRIPT_WITH_NAME"},
    {"Searching for file", "SEARCHING_FOR_FILE_EXACT"},
    {"Locating files that match", "SEARCHING_FOR_FILE_MATCHING"},
    {"Searching for process", "SEARCHING_FOR_PROCESS"},
    {"Killing process", "KILLING_PROCESS"},
    {"Relaunching", "RELAUNCHING_DOCK"},
    {"Reset password", "RESETTING_PASSWORD"},
    {"Warning: The \"setregproproptool\" binary was not found.", "SETTING_EFI_PASSWORD"},
    {"Setting EFI password", "SETTING_EFI_PASSWORD"},
    {"Creating user", "CREATING_USER_WITH_NAME"},
    {"Fixing Permissions", "FIXING_PERMISSIONS"},
    {"Fixing ByHost Files", "FIXING_BYHOST_FILES"},
    {"Flushing ", "FLUSHING_CACHE"},
    {"Verifying Disk mounted", "VERIFYING_DISK"},
    {"Set Computer Name", "SET_COMPUTER_NAME"},
    {"Binding ", "BINDING_TO_DIRECTORY_SERVICE"},
    {"Bound ", "FINISHED_BINDING_TO_DIRECTORY_SERVICE"},
    {"Deferred enablement appears to be active for", "ENABLING_FV2"},
    {"fdesetup: ", "ENABLING_FV2"},
    {"FileVault master keychain appears to be installed", "ENABLING_FV2"},
    {"Adding personal recovery key", "ENABLING_FV2"},
    {"Verifying package integrity", "VERIFYING_PACKAGE_INTEGRITY"},
};

} // namespace

QList<ZUNOPolicyOutputTranslator::Entry> ZUNOPolicyOutputTranslator::translationDictionary()
{
    QList<Entry> entries;
    entries.reserve(std::size(kPrefixKeys));
    for (const auto &[prefix, key] : kPrefixKeys) {
        const QString keyText = QString::fromLatin1(key);
        entries.append({QString::fromLatin1(prefix), keyText, localizedString(keyText)});
    }
    return entries;
}

QString ZUNOPolicyOutputTranslator::translate(const QString &line, const QString &name) const
{
    const QList<Entry> entries = translationDictionary();
    for (const Entry &entry : entries) {
        if (line.startsWith(entry.prefix))
            return getStringForTranslations(entry, name);
    }
    return {};
}

QString ZUNOPolicyOutputTranslator::getStringForTranslations(const Entry &entry, const QString &name)
{
    if (name.isEmpty() || !entry.text.contains(QLatin1String("%1")))
        return entry.text;
    return entry.text.arg(name);
}

} // namespace ovane
