#include "catalog/app/LocalizedStrings.h"

#include "platform/Localized.h"

#include <QHash>

namespace ovane {

namespace {

const QHash<QString, QString> &englishTexts()
{
    static const QHash<QString, QString> table = {
        // %1 the application's title.
        {QStringLiteral("HEADING_ENCOUNTERED_PROBLEM"), QStringLiteral("%1 Encountered a Problem")},
        // %1 the plug-in's title, %2 the reason.
        {QStringLiteral("URL_NOT_LOADED_PROBLEM"),
         QStringLiteral("The page of \"%1\" could not be loaded: %2")},
        // %1 the application's title.
        {QStringLiteral("HEADING_WEBPAGE_FRAME_LOAD_ERROR"), QStringLiteral("%1 Could Not Show the Page")},
        // %1 the address of the page on screen.
        {QStringLiteral("BODY_WEBPAGE_FRAME_LOAD_ERROR"),
         QStringLiteral("Loading the page was interrupted at %1. Please try again.")},
        {QStringLiteral("BROWSER_OPEN_ACTION"), QStringLiteral("Open in Browser")},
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
