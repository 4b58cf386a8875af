#pragma once
// The catalog application's in-process notifications, all on the process's default centre
// (platform/NotificationCenter.h) and delivered on the posting thread: an observer that
// changes the interface moves that work to the main thread.
//
// The centre's sender is an object's identity. A notification whose object is a value (a
// row number, a count, a width, a dictionary) carries it in userInfo under
// NotificationObjectKey.

#include <QString>

namespace ovane {

inline const QString NotificationObjectKey = QStringLiteral("object");

// Row number; the controller at launch (0) and the sidebar on a selection change.
inline const QString SelectedCellChangedNotification = QStringLiteral("com.zunosoftware.tccnn");
// The plug-in list changed.
inline const QString PluginsChangedNotification = QStringLiteral("com.zunosoftware.adcpnn");
// The controller's launch, before and after it finished.
inline const QString AppWillFinishLaunchingNotification = QStringLiteral("com.zunosoftware.awfl");
inline const QString AppDidFinishLaunchingNotification = QStringLiteral("com.zunosoftware.adfl");
// Collapse the sidebar (a single plug-in after the first page load).
inline const QString HideLeftTableNotification = QStringLiteral("com.zunosoftware.hltnn");
// Sender: the toolbar delegate; the sidebar toggle.
inline const QString TogglePluginsNotification = QStringLiteral("com.zunosoftware.tpcnn");
// The sidebar's width (floating-point number), before each resize.
inline const QString PluginsWidthChangedNotification = QStringLiteral("com.zunosoftware.pwcwnn");
// The search field takes the focus.
inline const QString FindSelectedNotification = QStringLiteral("com.zunosoftware.mifs");
inline const QString WindowMainResizeNotification = QStringLiteral("com.zunosoftware.windowMainResize");
inline const QString ToggleDownloadsWindowNotification =
    QStringLiteral("com.zunosoftware.toggleDownloadsWindow");
inline const QString ShowDownloadsWindowNotification = QStringLiteral("com.zunosoftware.showDownloadsWindow");
inline const QString HideDownloadsWindowNotification = QStringLiteral("com.zunosoftware.hideDownloadsWindow");
// The number of unfinished items (32-bit integer); the queue pane.
inline const QString ProgressButtonUpdateNotification = QStringLiteral("com.zunosoftware.pbu");
// The queue pane is empty.
inline const QString ProgressButtonClearNotification = QStringLiteral("com.zunosoftware.pbc");
// Sender: the running item (rows), with the percentage its row read (floating-point number),
// or none and no number when no unfinished row is left (the pane).
inline const QString UpdateProgressStatusNotification = QStringLiteral("com.zunosoftware.ups");
// The status item's label is cleared.
inline const QString StatusLabelClearNotification = QStringLiteral("com.zunosoftware.itvlc");
// Observed by the status item; posted by nothing in the application (open to plug-ins).
inline const QString StatusLabelNotification = QStringLiteral("com.zunosoftware.itvl");
inline const QString StatusItemNotification = QStringLiteral("com.zunosoftware.pkicnn");
// The queue pane reloads its table.
inline const QString TableRefreshNotification = QStringLiteral("com.zunosoftware.tableRefresh");
// A response of the management daemon, for the catalog items.
inline const QString DaemonMessageNotification = QStringLiteral("com.zunosoftware.zunoDaemonMessage");
// A dictionary ("heading", "message", "buttonTitle", "hideOnClick"); the controller shows it.
// Spelt so by every poster and the observer.
inline const QString PresentErrorDialogNotification = QStringLiteral("come.zunosoftware.presentErrorDialog");
// A bundle plug-in's display state changed (open to plug-ins).
inline const QString ReloadPluginNotification = QStringLiteral("ZUNOReloadPluginNotification");

} // namespace ovane
