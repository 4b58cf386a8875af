#include "core/ui/ZUNOBarViewController.h"

#include "platform/ZUNOException.h"
#include "ui_ZUNOBarView.h"

#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <algorithm>

namespace zuno::core {

namespace {

void checkRange(qsizetype index, qsizetype end)
{
    if (index >= 0 && index <= end)
        return;
    throw ZUNOException(QStringLiteral("NSRangeException"),
                        QStringLiteral("index %1 beyond bounds [0 .. %2]").arg(index).arg(end));
}

} // namespace

// The items as the list view sees them; every change is announced to it.
class ZUNOBarViewController::BarItemsModel : public QAbstractListModel {
public:
    explicit BarItemsModel(QObject *parent) : QAbstractListModel(parent) {}

    const QList<BarItem> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const BarItem &item = m_items.at(index.row());
        if (!item)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return item->title();
        case Qt::DecorationRole:
            return item->icon();
        case Qt::ToolTipRole:
            return item->description();
        default:
            return {};
        }
    }

    void insert(qsizetype row, const BarItem &item)
    {
        checkRange(row, m_items.size());
        beginInsertRows({}, int(row), int(row));
        m_items.insert(row, item);
        endInsertRows();
    }

    void remove(qsizetype row)
    {
        checkRange(row, m_items.size() - 1);
        beginRemoveRows({}, int(row), int(row));
        m_items.remove(row);
        endRemoveRows();
    }

    void replace(qsizetype row, const BarItem &item)
    {
        checkRange(row, m_items.size() - 1);
        m_items[row] = item;
        emit dataChanged(index(int(row)), index(int(row)));
    }

private:
    QList<BarItem> m_items;
};

ZUNOBarViewController::ZUNOBarViewController(QObject *parent)
    : ZUNOBaseViewController(parent), m_barItems(new BarItemsModel(this)),
      m_barArrayController(new QItemSelectionModel(m_barItems, this))
{
}

ZUNOBarViewController::~ZUNOBarViewController() = default;

QList<ZUNOBarViewController::BarItem> ZUNOBarViewController::barItems() const
{
    return m_barItems->items();
}

qsizetype ZUNOBarViewController::countOfBarItems() const
{
    return m_barItems->items().size();
}

QList<ZUNOBarViewController::BarItem> ZUNOBarViewController::getBarItems(qsizetype location,
                                                                         qsizetype length) const
{
    checkRange(location, countOfBarItems());
    checkRange(location + length, countOfBarItems());
    return m_barItems->items().mid(location, length);
}

ZUNOBarViewController::BarItem ZUNOBarViewController::objectInBarItemsAtIndex(qsizetype index) const
{
    checkRange(index, countOfBarItems() - 1);
    return m_barItems->items().at(index);
}

void ZUNOBarViewController::insertObjectInBarItemsAtIndex(const BarItem &item, qsizetype index)
{
    m_barItems->insert(index, item);
}

void ZUNOBarViewController::insertBarItemsAtIndexes(const QList<BarItem> &items, QList<qsizetype> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    for (qsizetype i = 0; i < std::min(items.size(), indexes.size()); ++i)
        m_barItems->insert(indexes[i], items[i]);
}

void ZUNOBarViewController::removeObjectFromBarItemsAtIndex(qsizetype index)
{
    m_barItems->remove(index);
}

void ZUNOBarViewController::removeBarItemsAtIndexes(QList<qsizetype> indexes)
{
    // From the back, so that each index still names the item it named.
    std::sort(indexes.begin(), indexes.end(), std::greater<>());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    for (qsizetype index : indexes)
        m_barItems->remove(index);
}

void ZUNOBarViewController::replaceObjectInBarItemsAtIndex(qsizetype index, const BarItem &item)
{
    m_barItems->replace(index, item);
}

void ZUNOBarViewController::replaceBarItemsAtIndexes(QList<qsizetype> indexes, const QList<BarItem> &items)
{
    std::sort(indexes.begin(), indexes.end());
    for (qsizetype i = 0; i < std::min(items.size(), indexes.size()); ++i)
        m_barItems->replace(indexes[i], items[i]);
}

void ZUNOBarViewController::addBarItem(const BarItem &item)
{
    m_barItems->insert(countOfBarItems(), item);
}

void ZUNOBarViewController::removeBarItem(const BarItem &item)
{
    for (qsizetype index = countOfBarItems() - 1; index >= 0; --index) {
        if (m_barItems->items().at(index) == item)
            m_barItems->remove(index);
    }
}

int ZUNOBarViewController::selectionIndex() const
{
    return m_barArrayController->currentIndex().row();
}

void ZUNOBarViewController::setSelectionIndex(int index)
{
    m_barArrayController->setCurrentIndex(m_barItems->index(index), QItemSelectionModel::ClearAndSelect);
}

QListView *ZUNOBarViewController::collectionView()
{
    view();
    return m_ui->collectionView;
}

QAbstractItemDelegate *ZUNOBarViewController::cellViewController()
{
    return collectionView()->itemDelegate();
}

std::unique_ptr<QWidget> ZUNOBarViewController::createView()
{
    auto root = viewFromForm<ZUNOView>(m_ui);
    m_ui->collectionView->setModel(m_barItems);
    m_ui->collectionView->setSelectionModel(m_barArrayController);
    return root;
}

void ZUNOBarViewController::loadView()
{
    ZUNOBaseViewController::loadView();
    injectMyViewIntoContentView(m_appBarView);
    connect(m_barArrayController, &QItemSelectionModel::currentRowChanged, this,
            &ZUNOBarViewController::updateSelection, Qt::UniqueConnection);
}

void ZUNOBarViewController::updateSelection()
{
    const int index = selectionIndex();
    if (index < 0)
        return;
    const BarItem item = m_barItems->items().at(index);
    if (m_appContentView && item && item->viewTarget()) {
        if (QWidget *content = item->contentView())
            replaceContentsOfView(m_appContentView, content);
    }
    if (m_appBarDelegate)
        m_appBarDelegate->selectedObject(item, index);
}

void ZUNOBarViewController::initDebugLayout()
{
    setDebugColorRed(0.1, 0.1, 1.0, m_appContentView);
    setDebugColorRed(0.5, 0.5, 1.0, m_appBarView);
}

} // namespace zuno::core
