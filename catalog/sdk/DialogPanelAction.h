#pragma once
// The help table of the dialog panel: the web page that explains a dialog, by reason code.

#include <QMap>
#include <QString>

namespace ovane {

class DialogPanelAction {
public:
    // The help address for reason, or a null string when the reason has none.
    static QString urlForErrorReason(int reason);
    // Reason -> help address; built on first use and kept for the life of the process.
    static const QMap<int, QString> &reasonDictionary();
};

} // namespace ovane
