#pragma once
// The installer queue's pane: a catalog plug-in whose view lists the queue's rows in a table
// of one column, with the counts, titles and notifications that the sidebar, the downloads
// button and the toolbar follow.
//
// Threads: made on the main thread; the table, its reload and the display step live there
// ("com.zunosoftware.tableRefresh" from any thread is handed there). The row list and the
// counts may be read and changed from any thread. Locks: the pane's lock (monitor(),
// recursive) comes after the runner's and before a row's; no notification is posted, no
// observer called and no row let go while it is held (the order is set out in
// InstallerQueueRowHost.h).

#include "catalog/engine/InstallerQueueRowHost.h"
#include "catalog/sdk/OVPlugin.h"
#include "platform/NotificationCenter.h"

#include <QList>

#include <memory>
#include <mutex>

class QTableView;

namespace Ui {
class InstallerQueue;
}

namespace ovane {

class InstallerQueueCell;
class InstallerQueueProcessBinder;
class InstallerQueueModel;

class InstallerQueue : public OVPlugin,
                       public InstallerQueueRowHost,
                       public std::enable_shared_from_this<InstallerQueue> {
    Q_OBJECT
public:
    using Row = std::shared_ptr<InstallerQueueProcessBinder>;

    static QString installerQueueID();
    // A pane observing "com.zunosoftware.tableRefresh"; main thread.
    static std::shared_ptr<InstallerQueue> create();
    InstallerQueue();
    ~InstallerQueue() override;

    // Builds the view from the interface file "InstallerQueue.ui" and sends awakeFromNib.
    void loadInterface();
    void awakeFromNib();
    bool isInstallerQueue() const override { return true; }
    Capabilities capabilities() const override { return IsInstallerQueue; }
    void viewDidAppear() override;

    // The table's data: one row per listed queue row, each value "".
    int numberOfRows() const;
    QString objectValue(int row) const;
    // The cell the table draws a row with next; nullptr for an index beyond the list.
    std::shared_ptr<InstallerQueueCell> dataCell(int row) const;
    // The display step of one row: binds it to cell; nothing beyond the list.
    void willDisplayCell(InstallerQueueCell &cell, int row);

    void addProcess(const Row &row);
    void removeProcess(const Row &row);
    Row lastPendingProcess() const;
    QList<Row> processes() const;
    // Reloads the table and shows each listed row in it (on the main thread).
    void refreshTable();
    // postUpdate with rows listed, else postClear; on the main thread, never waiting.
    void notificationHelper() override;
    void postUpdate();
    void postClear();
    QString completedSubtitle() const;

    int count() const;
    int activeCount() const;
    int succeededCount() const;
    int errorCount() const;
    // Every listed row's kill, in list order; then the list is emptied without a notification.
    void killAllProcesses();
    bool containsActiveID(qint64 id, const QString &type) const;
    // Runs again, on the caller's thread, each listed item that waits for an invitation.
    void retryTasksPendingVpp();

    QTableView *tableView() const;
    QWidget *backingView() const;
    std::recursive_mutex &monitor() const override { return m_monitor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reloadTable();
    // Off the main thread: hands method there (while the pane lives) and answers true.
    bool movedToMainThread(void (InstallerQueue::*method)());
    template <typename Predicate> int countRows(Predicate predicate) const;

    mutable std::recursive_mutex m_monitor;
    QList<Row> m_processes;
    std::unique_ptr<Ui::InstallerQueue> m_ui;
    QPointer<QWidget> m_backingView;
    InstallerQueueModel *m_model = nullptr; // owned by the pane (QObject child)
    zuno::platform::NotificationCenter::Token m_refreshObserver = 0;
};

} // namespace ovane
