#pragma once
// A bar of items (interface file "ZUNOBarView": a list view, `collectionView`) whose
// selection swaps the application's content view: the selected item's content view becomes
// the only subview of appContentView, and the bar's delegate is told of every selection.
//
// The bar's view goes into appBarView when it is built, so set appBarView (and
// appContentView) first. The items are an ordered collection that the list view observes:
// every change below, addBarItem() and removeBarItem() included, shows in the bar. The
// selection (the array controller's "selectionIndex") is watched from the moment the view is
// built. Out-of-range indexes throw ZUNOException "NSRangeException".

#include "core/ui/ZUNOBarViewControllerDelegate.h"
#include "core/ui/ZUNOBarViewItem.h"
#include "core/ui/ZUNOBaseViewController.h"

#include <QList>
#include <QPointer>

class QAbstractItemDelegate;
class QItemSelectionModel;
class QListView;
namespace Ui {
class ZUNOBarView;
}

namespace zuno::core {

class ZUNOBarViewController : public ZUNOBaseViewController {
    Q_OBJECT

public:
    using BarItem = std::shared_ptr<ZUNOBarViewItem>;

    explicit ZUNOBarViewController(QObject *parent = nullptr);
    ~ZUNOBarViewController() override;

    QList<BarItem> barItems() const;
    qsizetype countOfBarItems() const;
    QList<BarItem> getBarItems(qsizetype location, qsizetype length) const;
    BarItem objectInBarItemsAtIndex(qsizetype index) const;
    void insertObjectInBarItemsAtIndex(const BarItem &item, qsizetype index);
    // Each item lands at the index of the same place, taken in ascending order.
    void insertBarItemsAtIndexes(const QList<BarItem> &items, QList<qsizetype> indexes);
    void removeObjectFromBarItemsAtIndex(qsizetype index);
    void removeBarItemsAtIndexes(QList<qsizetype> indexes);
    void replaceObjectInBarItemsAtIndex(qsizetype index, const BarItem &item);
    void replaceBarItemsAtIndexes(QList<qsizetype> indexes, const QList<BarItem> &items);
    void addBarItem(const BarItem &item);
    // Removes every occurrence of item.
    void removeBarItem(const BarItem &item);

    // The selected item's index, -1 for none.
    int selectionIndex() const;
    void setSelectionIndex(int index);

    // Outlet: the list view that shows the items.
    QListView *collectionView();
    // What draws each item of the bar (the list view's item delegate).
    QAbstractItemDelegate *cellViewController();

    // Not owned.
    ZUNOBarViewControllerDelegate *appBarDelegate() const { return m_appBarDelegate; }
    void setAppBarDelegate(ZUNOBarViewControllerDelegate *delegate) { m_appBarDelegate = delegate; }
    // The host's views that receive the bar and the selected content; not owned.
    QWidget *appBarView() const { return m_appBarView; }
    void setAppBarView(QWidget *view) { m_appBarView = view; }
    QWidget *appContentView() const { return m_appContentView; }
    void setAppContentView(QWidget *view) { m_appContentView = view; }

    // Shows the selected item's content view (when there is one and appContentView is set),
    // then tells the delegate of the selection in every case. Throws what the item's
    // contentView() throws. Nothing without a selection.
    void updateSelection();
    // Tints appContentView and appBarView.
    void initDebugLayout() override;

protected:
    std::unique_ptr<QWidget> createView() override;
    // The base's loading, then the view goes into appBarView and the selection is watched.
    void loadView() override;

private:
    class BarItemsModel;

    BarItemsModel *m_barItems;
    QItemSelectionModel *m_barArrayController;
    std::unique_ptr<Ui::ZUNOBarView> m_ui;
    ZUNOBarViewControllerDelegate *m_appBarDelegate = nullptr;
    QPointer<QWidget> m_appBarView;
    QPointer<QWidget> m_appContentView;
};

} // namespace zuno::core
