#include "catalog/sdk/LocalizedStrings.h"

#include "platform/Localized.h"

#include <QHash>

namespace ovane {

namespace {

const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table = {
        // The installer queue: the pane's titles and counts, a row's looks and outcomes.
        {QStringLiteral("IN_PROGRESS"), QStringLiteral("In Progress")},
        {QStringLiteral("INSTALLING_ITEMS"), QStringLiteral("Installing items")},
        {QStringLiteral("COMPLETED"), QStringLiteral("Completed")},
        // %1 a number of items.
        {QStringLiteral("QTY_SUCCEEDED"), QStringLiteral("%1 succeeded")},
        {QStringLiteral("QTY_FAILED"), QStringLiteral("%1 failed")},
        {QStringLiteral("PROCESS_WAITING"), QStringLiteral("Waiting")},
        // The toolbar's status item while a web page loads.
        {QStringLiteral("PROCESS_LOADING"), QStringLiteral("Loading...")},
        {QStringLiteral("PROCESS_SUCCEEDED"), QStringLiteral("Succeeded")},
        {QStringLiteral("PROCESS_FAILED"), QStringLiteral("Failed")},
        {QStringLiteral("PROCESS_CANCELLED"), QStringLiteral("Cancelled")},
        // %1 the item's name.
        {QStringLiteral("HEADING_STOP_PROCESS"), QStringLiteral("Stop \"%1\"?")},
        {QStringLiteral("BODY_STOP_PROCESS"), QStringLiteral("Do you want to stop \"%1\" now?")},
        {QStringLiteral("POLICY_RUN_ERROR_HEADING"), QStringLiteral("The Policy Could Not Run")},
        {QStringLiteral("FAILED_TO_RUN"), QStringLiteral("\"%1\" failed to run.")},
        {QStringLiteral("BODY_GENERIC_PROBLEM"),
         QStringLiteral("A problem occurred. Please try again or contact your administrator.")},
        // %1 the application's title.
        {QStringLiteral("HEADING_ENCOUNTERED_PROBLEM"), QStringLiteral("%1 Encountered a Problem")},
        // The client preferences could not be read at launch; "OK" quits.
        {QStringLiteral("BODY_PREFERENCE_PROBLEM"),
         QStringLiteral("The settings that connect this computer to its management server could not be "
                        "read. Please contact your administrator.")},
        // %1 the plug-in's title, %2 the reason (one of the LOAD_ERROR_ texts).
        {QStringLiteral("URL_NOT_LOADED_PROBLEM"),
         QStringLiteral("The page of \"%1\" could not be loaded: %2.")},
        // Why a page did not load; %1 its address (and %2 the HTTP status or the error's number).
        {QStringLiteral("LOAD_ERROR_PAGE_NOT_FOUND"),
         QStringLiteral("the server answered that the page %1 was not found (HTTP 404)")},
        {QStringLiteral("LOAD_ERROR_HTTP_STATUS"),
         QStringLiteral("the server answered the request for %1 with an error (HTTP %2)")},
        {QStringLiteral("LOAD_ERROR_CONNECTION_REFUSED"),
         QStringLiteral("the server of %1 refused the connection; it may not be running")},
        {QStringLiteral("LOAD_ERROR_HOST_NOT_FOUND"), QStringLiteral("the server of %1 could not be found")},
        {QStringLiteral("LOAD_ERROR_TIMED_OUT"), QStringLiteral("the server of %1 did not answer in time")},
        {QStringLiteral("LOAD_ERROR_NOT_CONNECTED"),
         QStringLiteral("%1 could not be reached: this computer is not connected to a network")},
        {QStringLiteral("LOAD_ERROR_CONNECTION_LOST"),
         QStringLiteral("the connection to the server of %1 was broken off")},
        {QStringLiteral("LOAD_ERROR_CERTIFICATE"),
         QStringLiteral("the certificate of the server of %1 is not trusted")},
        {QStringLiteral("LOAD_ERROR_OTHER"), QStringLiteral("%1 could not be reached (network error %2)")},
        // %1 the application's title.
        {QStringLiteral("HEADING_WEBPAGE_FRAME_LOAD_ERROR"), QStringLiteral("%1 Could Not Show the Page")},
        // %1 the address of the page on screen.
        {QStringLiteral("BODY_WEBPAGE_FRAME_LOAD_ERROR"),
         QStringLiteral("Loading the page was interrupted at %1. Please try again.")},
        {QStringLiteral("BROWSER_OPEN_ACTION"), QStringLiteral("Open in Browser")},
        // Quitting with a restart pending (button "Reboot").
        {QStringLiteral("HEADING_REBOOT"), QStringLiteral("Restart Required")},
        {QStringLiteral("BODY_REBOOT"),
         QStringLiteral("Items you installed require a restart of this computer. Restart now to finish "
                        "them.")},
        // Quitting with unfinished items (buttons "No" and "Yes").
        {QStringLiteral("HEADING_EXIT_WITH_ITEMS"), QStringLiteral("Quit While Items Are Unfinished?")},
        {QStringLiteral("BODY_EXIT_WITH_ITEMS"),
         QStringLiteral("Some items have not finished yet. Quitting now stops all of them. Do you want "
                        "to quit?")},
        // The login manager refused the restart.
        {QStringLiteral("HEADING_REBOOT_FAILED"), QStringLiteral("The Computer Could Not Be Restarted")},
        {QStringLiteral("BODY_REBOOT_FAILED"),
         QStringLiteral("Please save your work and restart this computer yourself to finish the items "
                        "you installed.")},
        // The about box; %1 the version, %2 the copyright year.
        {QStringLiteral("ABOUT_TEXT"), QStringLiteral("Version %1\nCopyright © %2 ZUNO Software")},
        // %1 the application's title.
        {QStringLiteral("QUIT_AND_REOPEN"),
         QStringLiteral("The request got no answer. Quit %1, open it again and retry.")},
        {QStringLiteral("COMPUTER_NOT_MANAGED"), QStringLiteral("This computer is not managed.")},
        {QStringLiteral("POLICY_INSTALL_ERROR_HEADING"), QStringLiteral("Installation Failed")},
        // %1 the item's name.
        {QStringLiteral("FAILED_TO_INSTALL"), QStringLiteral("%1 could not be installed.")},
        // Policy progress; %1 the name taken from the output line.
        {QStringLiteral("GATHERING_INFORMATION"), QStringLiteral("Gathering information...")},
        {QStringLiteral("CLEANING_UP"), QStringLiteral("Cleaning up...")},
        {QStringLiteral("MOUNTING_DP"), QStringLiteral("Mounting the distribution point...")},
        {QStringLiteral("UNMOUNTING_DP"), QStringLiteral("Unmounting the distribution point...")},
        {QStringLiteral("CACHING_PACKAGE_WITH_NAME"), QStringLiteral("Caching %1...")},
        {QStringLiteral("DOWNLOADING_WITH_NAME"), QStringLiteral("Downloading %1...")},
        {QStringLiteral("INSTALLING_SOFTWARE_UPDATES"), QStringLiteral("Installing software updates...")},
        {QStringLiteral("INSTALLING_WITH_NAME"), QStringLiteral("Installing %1...")},
        {QStringLiteral("MAP_PRINTER_WITH_NAME"), QStringLiteral("Mapping printer %1...")},
        {QStringLiteral("SUCCESSFULLY_INSTALLED_WITH_NAME"), QStringLiteral("Installed %1")},
        {QStringLiteral("RUNNING_SCRIPT_WITH_NAME"), QStringLiteral("Running script %1...")},
        {QStringLiteral("SEARCHING_FOR_FILE_EXACT"), QStringLiteral("Searching for a file...")},
        {QStringLiteral("SEARCHING_FOR_FILE_MATCHING"), QStringLiteral("Searching for matching files...")},
        {QStringLiteral("SEARCHING_FOR_PROCESS"), QStringLiteral("Searching for a process...")},
        {QStringLiteral("KILLING_PROCESS"), QStringLiteral("Ending a process...")},
        {QStringLiteral("RELAUNCHING_DOCK"), QStringLiteral("Relaunching the Dock...")},
        {QStringLiteral("RESETTING_PASSWORD"), QStringLiteral("Resetting the password...")},
        {QStringLiteral("SETTING_EFI_PASSWORD"), QStringLiteral("Setting the firmware password...")},
        {QStringLiteral("CREATING_USER_WITH_NAME"), QStringLiteral("Creating user %1...")},
        {QStringLiteral("FIXING_PERMISSIONS"), QStringLiteral("Fixing permissions...")},
        {QStringLiteral("FIXING_BYHOST_FILES"), QStringLiteral("Fixing ByHost files...")},
        {QStringLiteral("FLUSHING_CACHE"), QStringLiteral("Flushing caches...")},
        {QStringLiteral("VERIFYING_DISK"), QStringLiteral("Verifying the disk...")},
        {QStringLiteral("SET_COMPUTER_NAME"), QStringLiteral("Setting the computer name...")},
        {QStringLiteral("BINDING_TO_DIRECTORY_SERVICE"),
         QStringLiteral("Binding to the directory service...")},
        {QStringLiteral("FINISHED_BINDING_TO_DIRECTORY_SERVICE"),
         QStringLiteral("Bound to the directory service")},
        {QStringLiteral("ENABLING_FV2"), QStringLiteral("Enabling disk encryption...")},
        {QStringLiteral("VERIFYING_PACKAGE_INTEGRITY"), QStringLiteral("Verifying package integrity...")},
        // Catalog items: the volume-purchase invitation, cancelled prompts, user-level MDM.
        {QStringLiteral("CONFIRMING_INCOMPLETE_VPP"),
         QStringLiteral("Waiting for the invitation to be accepted...")},
        {QStringLiteral("VPP_INCOMPLETE"), QStringLiteral("Invitation Not Yet Accepted")},
        {QStringLiteral("VPP_INCOMPLETE_DESCRIPTION"),
         QStringLiteral("This item is assigned through an invitation that you have not accepted yet. Open "
                        "the invitation, accept it, then install the item again.")},
        {QStringLiteral("VPP_INCOMPLETE_DESCRIPTION_LEGACY_WORKAROUND"),
         QStringLiteral(
             "This item is assigned through an invitation that you have not accepted yet. The "
             "invitation opens in your web browser; accept it there, then install the item again.")},
        {QStringLiteral("VPP_INCOMPLETE_BUTTON"), QStringLiteral("Open Invitation")},
        {QStringLiteral("VPP_INCOMPLETE_CANCEL"), QStringLiteral("Cancel")},
        {QStringLiteral("PROCESS_CANCELLED"), QStringLiteral("Cancelled")},
        {QStringLiteral("CONFIG_PROFILE_INSTALL_ERROR_HEADING"),
         QStringLiteral("Profile Installation Failed")},
        // %1 the item's name.
        {QStringLiteral("FAILED_TO_INSTALL_USER_LEVEL_MDM"),
         QStringLiteral("%1 could not be installed: management for your user account could not be enabled.")},
        // Configuration profiles; %1 the item's name.
        {QStringLiteral("TRIGGERING_CONFIG_PROFILE_VARIABLE"),
         QStringLiteral("Requesting the profile %1...")},
        {QStringLiteral("REMOVING_CONFIG_PROFILE_VARIABLE"), QStringLiteral("Removing the profile %1...")},
        {QStringLiteral("CONFIG_PROFILE_OS_TOO_OLD_HEADING"), QStringLiteral("Profile Not Supported")},
        {QStringLiteral("CONFIG_PROFILE_OS_TOO_OLD_BODY"),
         QStringLiteral("Configuration profiles need a newer version of the operating system.")},
        // Enabling management for the user's account before a profile or an app.
        {QStringLiteral("CONFIRMING_USER_LEVEL_MDM"), QStringLiteral("Waiting for your answer...")},
        {QStringLiteral("USER_LEVEL_MDM_HASNT_BEEN_ENABLED_YET"),
         QStringLiteral("Management Is Not Enabled for Your Account")},
        {QStringLiteral("USER_LEVEL_MDM_ENABLEMENT_DESCRIPTION"),
         QStringLiteral("This item needs management for your user account. Enable it now? Your administrator "
                        "can then manage settings of your account.")},
        {QStringLiteral("USER_LEVEL_MDM_BUTTON"), QStringLiteral("Enable")},
        {QStringLiteral("USER_LEVEL_MDM_BUTTON_CANCEL"), QStringLiteral("Cancel")},
        {QStringLiteral("ENABLING_USER_LEVEL_MDM"),
         QStringLiteral("Enabling management for your account...")},
        {QStringLiteral("ENABLING_USER_LEVEL_MDM_FAILED"),
         QStringLiteral("Management for your account could not be enabled.")},
        // App Store apps; %1 the item's name.
        {QStringLiteral("UNINSTALLING_WITH_NAME"), QStringLiteral("Removing %1...")},
        {QStringLiteral("MAC_APP_INSTALL_ERROR_HEADING"), QStringLiteral("App Installation Failed")},
        {QStringLiteral("MAC_APP_OS_TOO_OLD_BODY"),
         QStringLiteral("App Store apps need a newer version of the operating system.")},
        // Books; %1 the item's name, or the path of the saved book.
        {QStringLiteral("OPENING_WITH_NAME"), QStringLiteral("Opening %1...")},
        {QStringLiteral("EBOOK_INSTALL_ERROR_HEADING"), QStringLiteral("Download Failed")},
        {QStringLiteral("FAILED_TO_OPEN"), QStringLiteral("%1 could not be downloaded and opened.")},
        {QStringLiteral("NO_EBOOK_READER_HEADING"), QStringLiteral("No E-Book Reader")},
        {QStringLiteral("NO_EBOOK_READER_BODY_FOR_BOOKSTORE"),
         QStringLiteral("Store books open in an e-book reader, and this computer has none.")},
        {QStringLiteral("NO_EBOOK_READER_BODY"),
         QStringLiteral("The book was saved as %1, but this computer has no application to read it.")},
        {QStringLiteral("BODY_CLOCKSKEW_PROBLEM"),
         QStringLiteral("This computer's clock differs too much from the server's. Set the date and time "
                        "correctly and try again.")},
    };
    return table;
}

} // namespace

QString localizedString(const QString &key)
{
    const auto it = englishTexts().constFind(key);
    return it == englishTexts().constEnd() ? key : zuno::platform::localized(it.value());
}

} // namespace ovane
