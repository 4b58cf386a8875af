/*
 * Feeds the sidebar list from the application's plug-ins and turns a selected row into the current
 * plug-in. A small model reports the row count and titles; the row painter has the delegate fill a
 * kept cell and then draws it. Changes in the list or the badge count end in reloadData, which
 * compares the stored row count with the live one. The model reads that stored count by reference,
 * so it has to change together with a model reset.
 */
#include "catalog/app/OVTableViewDelegate.h"

#include "catalog/app/ImageAndTextCell.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/ProgressButtonDelegate.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPluginProtocol.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/RunLoop.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

constexpr int kSidebarRowHeight = 52;

// The rows: indexes into the application's plug-in list, counted at each reload.
class PluginRowsModel : public QAbstractListModel {
public:
    // Binds the owner's m_rowCount before that member is initialised; this holds because nothing
    // reads it until the owner's constructor body has set it.
    explicit PluginRowsModel(QObject *parent, const int &rowCount)
        : QAbstractListModel(parent), m_rowCount(rowCount)
    {
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : m_rowCount; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        AppServices *services = AppServices::instance();
        const auto plugin = services ? services->pluginForRow(index.row()) : nullptr;
        if (!plugin || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        return plugin->title();
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const int &m_rowCount;
};

// Draws each row with its cell, which the table's delegate prepares first.
class PluginRowPainter : public QStyledItemDelegate {
public:
    // The owner is also the parent, because setItemDelegate takes no ownership.
    explicit PluginRowPainter(OVTableViewDelegate &owner) : QStyledItemDelegate(&owner), m_owner(owner) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected)
            painter->fillRect(option.rect, option.palette.highlight());
        ImageAndTextCell &cell = m_owner.cellForRow(index.row());
        m_owner.willDisplayCell(cell, index.row());
        cell.setHighlighted(selected);
        cell.drawWithFrame(*painter, option.rect, m_owner.tableView()->viewport());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), kSidebarRowHeight);
    }

private:
    OVTableViewDelegate &m_owner;
};

// A notification's number, as the posters put it into userInfo.
int notificationNumber(const Notification &notification)
{
    return notification.userInfo.value(NotificationObjectKey).toInt();
}

} // namespace

OVTableViewDelegate::OVTableViewDelegate(OVTableView *tableView)
    : QObject(tableView), m_tableView(tableView), m_model(new PluginRowsModel(this, m_rowCount)),
      m_progressButtonDelegate(std::make_unique<ProgressButtonDelegate>())
{
    m_rowCount = numberOfRows();
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new PluginRowPainter(*this));
    // Has to follow setModel, which gives the view a new selection model; a later setModel would
    // leave this connection on the old one.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OVTableViewDelegate::tableViewSelectionDidChange);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(PluginsChangedNotification, nullptr, this,
                       [this](const Notification &) { RunLoop::post(this, [this] { pluginsChanged(); }); });
    center.addObserver(ProgressButtonClearNotification, nullptr, this, [this](const Notification &) {
        RunLoop::post(this, [this] { clearProgressButton(); });
    });
    center.addObserver(AppDidFinishLaunchingNotification, nullptr, this,
                       [this](const Notification &) { RunLoop::post(this, [this] { initSelection(); }); });
    center.addObserver(
        ProgressButtonUpdateNotification, nullptr, this, [this](const Notification &notification) {
            // The number is read out now, so the posted step, which may run later, does not depend
            // on the notification reference.
            RunLoop::post(this,
                          [this, count = notificationNumber(notification)] { updateProgressButton(count); });
        });
}

// The members go in reverse order of declaration, so the cells are destroyed before the badge
// delegate that one of them may point to.
OVTableViewDelegate::~OVTableViewDelegate() = default;

int OVTableViewDelegate::numberOfRows() const
{
    AppServices *services = AppServices::instance();
    return services ? int(services->plugins().size()) : 0;
}

// Grows the list up to the row: asking for row 3 first makes cells 0 to 3. Each cell has its own
// allocation, so references stay good as the vector grows. The row must not be negative.
ImageAndTextCell &OVTableViewDelegate::cellForRow(int row)
{
    while (int(m_drawnCells.size()) <= row)
        m_drawnCells.push_back(std::make_unique<ImageAndTextCell>());
    return *m_drawnCells[std::size_t(row)];
}

void OVTableViewDelegate::willDisplayCell(ImageAndTextCell &cell, int row)
{
    AppServices *services = AppServices::instance();
    const auto plugin = services ? services->pluginForRow(row) : nullptr;
    if (!plugin)
        return;
    if (plugin->implements(OVPluginProtocol::IsInstallerQueue) && plugin->isInstallerQueue()) {
        // The number is put into the badge at each preparation, so a new count needs only a
        // repaint. The cell gets a plain pointer; this object keeps ownership.
        m_progressButtonDelegate->setIntLabel(m_progressButtonNumber);
        cell.setProgressButtonDelegate(m_progressButtonDelegate.get());
    }
    cell.setImage(plugin->image());
    cell.setText(plugin->title());
    cell.setSecondaryText(plugin->subtitle());
    cell.setPlugin(plugin);
}

int OVTableViewDelegate::selectedRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void OVTableViewDelegate::selectRow(int row)
{
    m_tableView->selectionModel()->select(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// An empty selection changes nothing: the last row, the kept plug-in and the current one stay. The
// current plug-in is set before the post, because listeners such as OVToolbarNavigationView ask
// the services for it while they handle the notification.
void OVTableViewDelegate::tableViewSelectionDidChange()
{
    const int row = selectedRow();
    if (row < 0 || row >= numberOfRows())
        return;
    m_lastSelectedRow = row;
    if (AppServices *services = AppServices::instance()) {
        m_selectedPlugin = services->pluginForRow(row);
        services->setCurrentPlugin(row);
    }
    NotificationCenter::defaultCenter().post(SelectedCellChangedNotification, nullptr,
                                             {{NotificationObjectKey, row}});
}

// With five rows and row 3 selected, a drop to four rows selects row 3 again, while a drop to
// three leaves nothing selected. The blocker keeps the reselection from running
// tableViewSelectionDidChange, so no notification goes out.
void OVTableViewDelegate::reloadData()
{
    const int selected = selectedRow();
    const int rows = numberOfRows();
    if (rows != m_rowCount) {
        // A reset drops the selection; the row stays selected while it exists, as before.
        const QSignalBlocker blocker(m_tableView->selectionModel());
        m_rowCount = rows;
        static_cast<PluginRowsModel *>(m_model)->reset();
        if (selected >= 0 && selected < rows)
            selectRow(selected);
    } else if (rows > 0) {
        emit m_model->dataChanged(m_model->index(0, 0), m_model->index(rows - 1, 0));
    }
    // The blocked signals would also have told the view to repaint, so it is asked directly.
    m_tableView->viewport()->update();
}

void OVTableViewDelegate::pluginsChanged()
{
    reloadData();
}

void OVTableViewDelegate::updateProgressButton(int count)
{
    m_progressButtonNumber = count;
    reloadData();
}

void OVTableViewDelegate::clearProgressButton()
{
    // Only the queue's own pane gives way when the queue empties; whatever plug-in the user
    // reads stays selected.
    // The registry may have taken the pane out of the list already: ask the selected plug-in.
    const auto plugin = m_selectedPlugin.lock();
    if (plugin && plugin->implements(OVPluginProtocol::IsInstallerQueue) && plugin->isInstallerQueue()) {
        {
            // Blocked here and followed by a direct call, so the change is announced exactly once,
            // even when row 0 was selected already and the selection model would report nothing.
            const QSignalBlocker blocker(m_tableView->selectionModel());
            selectRow(0);
        }
        tableViewSelectionDidChange();
    }
    // Both are cleared, because the next willDisplayCell copies this number into the badge and
    // would bring the old count back.
    m_progressButtonNumber = -1;
    m_progressButtonDelegate->setIntLabel(-1);
    reloadData();
}

// Here the signal is left on, so the selection runs through tableViewSelectionDidChange and makes
// the first plug-in current.
void OVTableViewDelegate::initSelection()
{
    if (numberOfRows() > 0 && selectedRow() < 0)
        selectRow(0);
    m_tableView->viewport()->update();
}

} // namespace ovane
