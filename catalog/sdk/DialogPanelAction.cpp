#include "catalog/sdk/DialogPanelAction.h"

#include "catalog/sdk/DialogPanelButtonAction.h"

namespace ovane {

namespace {

// One page serves every dialog that has help: preferences, failed items and page loads.
const QString helpAddress = QStringLiteral("https://www.zunosoftware.com/support/ovane");

} // namespace

const QMap<int, QString> &DialogPanelAction::reasonDictionary()
{
    static const QMap<int, QString> table = {
        {DialogPanelReason::FatalQuit, helpAddress},
        {DialogPanelReason::ItemFailed, helpAddress},
        {DialogPanelReason::HelpTableOnly, helpAddress},
        {DialogPanelReason::PageLoadError, helpAddress},
    };
    return table;
}

QString DialogPanelAction::urlForErrorReason(int reason)
{
    return reasonDictionary().value(reason);
}

} // namespace ovane
