#include "catalog/engine/InstallerQueue.h"

#include "catalog/engine/InstallerQueueCell.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ui/ZUNOView.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "ui_InstallerQueue.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace ovane {

using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

// The table's model: one column of empty values, one row per listed queue row.
class InstallerQueueModel : public QAbstractTableModel {
public:
    InstallerQueueModel(const InstallerQueue &pane, QObject *parent)
        : QAbstractTableModel(parent), m_pane(pane)
    {
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : m_pane.numberOfRows();
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_pane.objectValue(index.row())) : QVariant();
    }
    void reload()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const InstallerQueue &m_pane;
};

QString InstallerQueue::installerQueueID()
{
    return QStringLiteral("com.zunosoftware.ovane.installerqueue");
}

std::shared_ptr<InstallerQueue> InstallerQueue::create()
{
    auto pane = makePlugin<InstallerQueue>();
    std::weak_ptr<InstallerQueue> weak = pane;
    pane->m_refreshObserver = NotificationCenter::defaultCenter().addObserver(
        TableRefreshNotification, nullptr, [weak, self = pane.get()](const auto &) {
            // Reloaded on the main thread: the poster may hold a progress model's lock.
            RunLoop::post(weak, [self] { self->refreshTable(); });
        });
    return pane;
}

InstallerQueue::InstallerQueue()
{
    setPluginID(installerQueueID());
}

InstallerQueue::~InstallerQueue()
{
    if (m_refreshObserver)
        NotificationCenter::defaultCenter().removeObserver(m_refreshObserver);
}

void InstallerQueue::loadInterface()
{
    // The pane owns the view through the plug-in base once awakeFromNib has made it the view.
    auto *view = new zuno::core::ZUNOView;
    m_backingView = view;
    m_ui = std::make_unique<Ui::InstallerQueue>();
    m_ui->setupUi(view);
    m_model = new InstallerQueueModel(*this, this);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ui->tableView->viewport()->installEventFilter(this);
    connect(m_ui->tableView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { refreshTable(); });
    awakeFromNib();
}

void InstallerQueue::awakeFromNib()
{
    if (auto *services = AppServices::instance())
        setImage(services->imageNamed(DefaultItemImageName));
    setTitle(localizedString(QStringLiteral("IN_PROGRESS")));
    setSubtitle(localizedString(QStringLiteral("INSTALLING_ITEMS")));
    setView(backingView());
}

QTableView *InstallerQueue::tableView() const
{
    return m_ui ? m_ui->tableView : nullptr;
}

QWidget *InstallerQueue::backingView() const
{
    return m_backingView;
}

bool InstallerQueue::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && tableView() && watched == tableView()->viewport())
        refreshTable();
    return OVPlugin::eventFilter(watched, event);
}

void InstallerQueue::viewDidAppear()
{
    OVPlugin::viewDidAppear();
    zuno::platform::Clock::instance().singleShot(100, this, [this] { refreshTable(); });
}

int InstallerQueue::numberOfRows() const
{
    return count();
}

QString InstallerQueue::objectValue(int) const
{
    return QStringLiteral("");
}

std::shared_ptr<InstallerQueueCell> InstallerQueue::dataCell(int row) const
{
    std::lock_guard lock(m_monitor);
    return row >= 0 && row < m_processes.size() ? m_processes.at(row)->myCell() : nullptr;
}

void InstallerQueue::willDisplayCell(InstallerQueueCell &cell, int row)
{
    std::lock_guard lock(m_monitor);
    if (row >= 0 && row < m_processes.size())
        m_processes.at(row)->bindWithCell(cell);
}

void InstallerQueue::addProcess(const Row &row)
{
    {
        std::lock_guard lock(m_monitor);
        m_processes.append(row);
    }
    postUpdate();
    refreshTable();
}

void InstallerQueue::removeProcess(const Row &row)
{
    {
        std::lock_guard lock(m_monitor);
        m_processes.removeAll(row);
    }
    notificationHelper();
    refreshTable();
}

InstallerQueue::Row InstallerQueue::lastPendingProcess() const
{
    std::lock_guard lock(m_monitor);
    const auto found = std::find_if(m_processes.crbegin(), m_processes.crend(),
                                    [](const Row &row) { return row->isPending(); });
    return found == m_processes.crend() ? nullptr : *found;
}

QList<InstallerQueue::Row> InstallerQueue::processes() const
{
    std::lock_guard lock(m_monitor);
    return m_processes;
}

bool InstallerQueue::movedToMainThread(void (InstallerQueue::*method)())
{
    if (RunLoop::isMainThread())
        return false;
    RunLoop::post(weak_from_this(), [this, method] { (this->*method)(); });
    return true;
}

void InstallerQueue::reloadTable()
{
    if (movedToMainThread(&InstallerQueue::reloadTable))
        return;
    // Without the lock: the model's reset reaches the table's view, which reads the rows back.
    if (m_model)
        m_model->reload();
}

void InstallerQueue::refreshTable()
{
    if (movedToMainThread(&InstallerQueue::refreshTable))
        return;
    auto *table = tableView();
    if (!table)
        return;
    reloadTable();
    // The rows are read under the lock and shown after it: a row's view shown in the table
    // sends the table's events, whose handlers may refresh the table again.
    const QList<Row> rows = processes();
    for (int row = 0; row < rows.size(); ++row) {
        auto cell = rows.at(row)->myCell();
        if (!cell)
            cell = std::make_shared<InstallerQueueCell>();
        rows.at(row)->bindWithCell(*cell);
        cell->drawWithFrame(table->visualRect(m_model->index(row, 0)), table->viewport());
    }
    table->viewport()->update();
}

void InstallerQueue::notificationHelper()
{
    RunLoop::post(weak_from_this(), [this] {
        if (count() > 0)
            postUpdate();
        else
            postClear();
    });
}

void InstallerQueue::postUpdate()
{
    // The counts are read together under the lock; the notifications go out after it.
    int active = 0;
    QString subtitle;
    {
        std::lock_guard lock(m_monitor);
        active = activeCount();
        if (active == 0)
            subtitle = completedSubtitle();
    }
    NotificationCenter::defaultCenter().post(ProgressButtonUpdateNotification, nullptr,
                                             {{NotificationObjectKey, qint32(active)}});
    reloadTable();
    if (active > 0) {
        setTitle(localizedString(QStringLiteral("IN_PROGRESS")));
        setSubtitle(localizedString(QStringLiteral("INSTALLING_ITEMS")));
        return;
    }
    setTitle(localizedString(QStringLiteral("COMPLETED")));
    setSubtitle(subtitle);
    NotificationCenter::defaultCenter().post(UpdateProgressStatusNotification);
}

void InstallerQueue::postClear()
{
    NotificationCenter::defaultCenter().post(ProgressButtonClearNotification);
    reloadTable();
}

QString InstallerQueue::completedSubtitle() const
{
    const int succeeded = succeededCount();
    const int failed = errorCount();
    const QString good =
        succeeded > 0 ? localizedString(QStringLiteral("QTY_SUCCEEDED")).arg(succeeded) : QString();
    const QString comma = succeeded > 0 && failed > 0 ? QStringLiteral(", ") : QString();
    const QString bad = failed > 0 ? localizedString(QStringLiteral("QTY_FAILED")).arg(failed) : QString();
    return good + comma + bad;
}

template <typename Predicate> int InstallerQueue::countRows(Predicate predicate) const
{
    std::lock_guard lock(m_monitor);
    return int(std::count_if(m_processes.cbegin(), m_processes.cend(),
                             [&](const Row &row) { return predicate(*row); }));
}

int InstallerQueue::count() const
{
    std::lock_guard lock(m_monitor);
    return int(m_processes.size());
}

int InstallerQueue::activeCount() const
{
    return countRows([](const InstallerQueueProcessBinder &row) { return !row.hasFinished(); });
}

int InstallerQueue::succeededCount() const
{
    return countRows([](const InstallerQueueProcessBinder &row) {
        return row.hasFinished() && !row.error() && !row.wasKilled();
    });
}

int InstallerQueue::errorCount() const
{
    return countRows([](const InstallerQueueProcessBinder &row) {
        return row.hasFinished() && (row.error() || row.wasKilled());
    });
}

void InstallerQueue::killAllProcesses()
{
    // Killed outside the lock: a row's end moves the runner, whose lock comes first.
    for (const Row &row : processes())
        row->kill();
    // Let go after the lock: a row may hold the last handle of its item, whose end waits for
    // the item's worker and observers, which may be reading the pane.
    QList<Row> gone;
    std::lock_guard lock(m_monitor);
    gone.swap(m_processes);
}

bool InstallerQueue::containsActiveID(qint64 id, const QString &type) const
{
    return countRows([&](const InstallerQueueProcessBinder &row) {
               return row.entityID() == id && row.entityType() == type && !row.hasFinished();
           }) > 0;
}

void InstallerQueue::retryTasksPendingVpp()
{
    for (const Row &row : processes()) {
        if (row->process()->waitingForVpp())
            row->process()->run();
    }
}

} // namespace ovane
