#include "core/ui/ZUNOBarViewController.h"
#include "core/ui/ZUNOBaseAppDelegate.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOCurrentViewProvider.h"
#include "core/ui/ZUNOIconViewController.h"
#include "core/ui/ZUNOScrollViewController.h"
#include "core/ui/ZUNOStripedView.h"
#include "core/ui/tests/UiPrinters.h"
#include "platform/ZUNOException.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zuno::core;
using zuno::ZUNOException;

namespace {

// Turns the event loop once, so that views taken out of their containers meet their fate.
void settle()
{
    QCoreApplication::sendPostedEvents();
}

QWidget *onlySubview(QWidget *container)
{
    const QList<QWidget *> subviews = ZUNOView::subviews(container);
    return subviews.size() == 1 ? subviews.first() : nullptr;
}

// Throws e's name and reason as a pair, so that a test compares both at once.
template <typename F> std::pair<QString, QString> thrown(F &&operation)
{
    try {
        operation();
    } catch (const ZUNOException &e) {
        return {e.name(), e.reason()};
    }
    return {};
}

} // namespace

TEST(ZUNOBaseViewController, TheNewViewKeepsItsOriginTakesTheContainersSizeAndStandsAlone)
{
    ZUNOBaseViewController controller;
    QWidget container;
    container.resize(300, 200);
    QPointer<QWidget> stray = new QWidget(&container);
    ZUNOBaseViewController kept;
    QPointer<QWidget> keptView = kept.view();
    keptView->setParent(&container);

    auto *newView = new QWidget;
    newView->setGeometry(7, 9, 50, 50);
    controller.replaceContentsOfView(&container, newView);
    EXPECT_EQ(onlySubview(&container), newView);
    EXPECT_EQ(newView->geometry(), QRect(7, 9, 300, 200));
    EXPECT_FALSE(newView->isHidden());

    settle();
    EXPECT_TRUE(stray.isNull()) << "a view nobody keeps goes with its container";
    EXPECT_FALSE(keptView.isNull()) << "a controller's view stays with its controller";
    EXPECT_EQ(keptView->parentWidget(), nullptr);

    controller.replaceContentsOfView(nullptr, keptView);
    EXPECT_EQ(keptView->parentWidget(), nullptr) << "no container, no change";
}

TEST(ZUNOBaseViewController, ReplacingMyContentsWithNothingRemovesOnlyTheFirstSubview)
{
    ZUNOBaseViewController controller;
    QWidget *own = controller.view();
    QPointer<QWidget> first = new QWidget(own);
    QPointer<QWidget> second = new QWidget(own);
    controller.replaceMyContentsWithView(nullptr);
    settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(onlySubview(own), second.data());

    // A container of its own does not change which view loses its first subview.
    QWidget container;
    QPointer<QWidget> inContainer = new QWidget(&container);
    controller.replaceContentsOfView(&container, nullptr);
    settle();
    EXPECT_EQ(onlySubview(&container), inContainer.data());
    EXPECT_TRUE(ZUNOView::subviews(own).isEmpty());

    QWidget target;
    target.resize(80, 40);
    controller.injectMyViewIntoContentView(&target);
    EXPECT_EQ(onlySubview(&target), own);
    EXPECT_EQ(own->size(), QSize(80, 40));
}

namespace {

class CountingController : public ZUNOBaseViewController {
public:
    int debugLayouts = 0;
    int awakened = 0;
    void initDebugLayout() override { ++debugLayouts; }
    void awakeFromNib() override { ++awakened; }

protected:
    std::unique_ptr<QWidget> createView() override
    {
        auto root = std::make_unique<ZUNOView>();
        auto *striped = new ZUNOStripedView(root.get());
        new QWidget(striped);
        new QWidget(striped);
        return root;
    }
};

} // namespace

TEST(ZUNOBaseViewController, TheViewIsBuiltOnFirstUseAndAwakened)
{
    CountingController controller;
    controller.setDebugLayout(true);
    EXPECT_FALSE(controller.isViewLoaded());
    QWidget *view = controller.view();
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.awakened, 1);
    EXPECT_EQ(controller.debugLayouts, 1);
    auto *striped = view->findChild<ZUNOStripedView *>();
    ASSERT_NE(striped, nullptr);
    EXPECT_EQ(qobject_cast<ZUNOColorView *>(ZUNOView::subviews(striped).at(1))->backgroundColor(),
              striped->shadeColor())
        << "the views of the tree were awakened";

    // A view its container deleted is built again.
    {
        QWidget container;
        controller.injectMyViewIntoContentView(&container);
    }
    EXPECT_NE(controller.view(), nullptr);
    EXPECT_EQ(controller.awakened, 2);
}

TEST(ZUNOBaseViewController, DebugColoursGoOnlyOnColourViews)
{
    ZUNOBaseViewController controller;
    ZUNOColorView colorView;
    ZUNOView plain;
    controller.setDebugColorRed(0.9, 0.8, 0.8, &colorView);
    EXPECT_EQ(colorView.backgroundColor(), QColor::fromRgbF(0.9f, 0.8f, 0.8f));

    ::testing::internal::CaptureStderr();
    controller.setDebugColor(Qt::red, &plain);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("Attempted to set color QColor(ARGB 1, 1, 0, 0) on non-ZUNOColorView view "
                         "zuno::core::ZUNOView("),
              std::string::npos)
        << trace;
}

TEST(ZUNOBaseAppDelegate, TheRegisteredDelegateKeepsItsWindowAndOneQueue)
{
    EXPECT_EQ(ZUNOBaseViewController::zunoAppDelegate(), nullptr);
    {
        ZUNOBaseAppDelegate delegate;
        ZUNOBaseAppDelegate::setApplicationDelegate(&delegate);
        EXPECT_EQ(ZUNOBaseViewController::zunoAppDelegate(), &delegate);
        QWidget window;
        delegate.setWindow(&window);
        EXPECT_EQ(delegate.window(), &window);
        EXPECT_EQ(&delegate.mainQueue(), &delegate.mainQueue());
    }
    EXPECT_EQ(ZUNOBaseViewController::zunoAppDelegate(), nullptr);
}

TEST(ZUNOIconViewController, AnotherChildReloadsTheIconViewTheSameChildChangesNothing)
{
    ZUNOIconViewController icon;
    ZUNOBaseViewController child;
    icon.setChildViewController(&child);
    QWidget *view = icon.view();
    EXPECT_EQ(onlySubview(icon.childView()), child.view());
    EXPECT_EQ(child.view()->size(), icon.childView()->size());

    icon.setChildViewController(&child);
    EXPECT_EQ(icon.view(), view);
    EXPECT_EQ(onlySubview(icon.childView()), child.view());

    QPointer<QWidget> childView = child.view();
    ZUNOBaseViewController other;
    icon.setChildViewController(&other);
    EXPECT_NE(icon.view(), view);
    EXPECT_FALSE(childView.isNull()) << "the old icon view went, the child's view stays with its controller";
    EXPECT_EQ(onlySubview(icon.childView()), other.view());
    EXPECT_EQ(icon.childViewController(), &other);

    icon.setChildViewController(nullptr);
    EXPECT_TRUE(ZUNOView::subviews(icon.childView()).isEmpty());
    EXPECT_EQ(ZUNOView::subviews(icon.view()).size(), 3) << "the icon view keeps its own subviews";

    icon.setBackgroundColor(Qt::darkBlue);
    icon.setBackgroundAlpha(0.6);
    EXPECT_EQ(icon.backgroundView()->backgroundColor(), QColor(Qt::darkBlue));
    EXPECT_DOUBLE_EQ(icon.backgroundAlpha(), 0.6);
}

TEST(ZUNOScrollViewController, WrappingMovesTheViewIntoTheScrollViewAndFitsTheFrames)
{
    QWidget window;
    window.resize(300, 200);
    auto *content = new QWidget(&window);
    content->setGeometry(10, 20, 250, 400);
    window.show();

    ZUNOScrollViewController scroller;
    scroller.wrapContentView(content);

    EXPECT_EQ(onlySubview(&window), scroller.view());
    EXPECT_EQ(scroller.view()->size(), QSize(300, 200));
    EXPECT_EQ(content->parentWidget(), scroller.scrollContentView());
    const QRect clip = scroller.scrollView()->viewport()->geometry();
    const QRect united = QRect(10, 20, 250, 400).united(clip);
    const QRect expected(united.topLeft(), united.size() - QSize(2, 1));
    EXPECT_EQ(content->geometry(), expected);
    // The scroll area places its document itself.
    EXPECT_EQ(scroller.scrollView()->widget()->size(), expected.size());
    EXPECT_EQ(scroller.scrollView()->verticalScrollBar()->value(), 0);
    settle();
    EXPECT_EQ(content->parentWidget(), scroller.scrollContentView()) << "the moved view survives";

    EXPECT_EQ(thrown([&] { scroller.wrapContentView(nullptr); }),
              std::make_pair(QString("NSInternalInconsistencyException"), QString("contentView != nil")));
}

namespace {

struct RecordingBarDelegate : ZUNOBarViewControllerDelegate {
    QList<std::pair<ZUNOBarViewItem *, int>> selections;
    void selectedObject(const std::shared_ptr<ZUNOBarViewItem> &item, int index) override
    {
        selections.append({item.get(), index});
    }
};

// A bar in a host window: the bar view above, the content area below.
class BarFixture : public ::testing::Test {
protected:
    BarFixture()
    {
        host.resize(400, 300);
        barArea->setGeometry(0, 0, 400, 60);
        contentArea->setGeometry(0, 60, 400, 240);
        bar.setAppBarView(barArea);
        bar.setAppContentView(contentArea);
        bar.setAppBarDelegate(&delegate);
    }
    std::shared_ptr<ZUNOBarViewItem> addItem(const QString &title, QObject *target)
    {
        auto item = std::make_shared<ZUNOBarViewItem>();
        item->setTitle(title);
        item->setViewTarget(target);
        bar.addBarItem(item);
        return item;
    }

    QWidget host;
    QWidget *barArea = new QWidget(&host);
    QWidget *contentArea = new QWidget(&host);
    RecordingBarDelegate delegate;
    ZUNOBarViewController bar;
};

} // namespace

TEST_F(BarFixture, TheBarViewGoesIntoItsAreaAndShowsItsItems)
{
    addItem("One", nullptr);
    EXPECT_EQ(onlySubview(barArea), bar.view());
    EXPECT_EQ(bar.view()->size(), QSize(400, 60));
    addItem("Two", nullptr);
    EXPECT_EQ(bar.collectionView()->model()->rowCount(), 2);
    EXPECT_EQ(bar.collectionView()->model()->index(1, 0).data().toString(), "Two");

    bar.removeBarItem(bar.objectInBarItemsAtIndex(0));
    EXPECT_EQ(bar.collectionView()->model()->rowCount(), 1);
    EXPECT_EQ(bar.countOfBarItems(), 1);
    EXPECT_EQ(thrown([&] { bar.objectInBarItemsAtIndex(1); }).first, QString("NSRangeException"));
}

TEST_F(BarFixture, ItemCollectionOperationsKeepTheOrderTheyName)
{
    QList<std::shared_ptr<ZUNOBarViewItem>> items;
    for (int i = 0; i < 5; ++i)
        items << std::make_shared<ZUNOBarViewItem>();
    bar.insertObjectInBarItemsAtIndex(items[0], 0);
    bar.insertBarItemsAtIndexes({items[1], items[2]}, {1, 0}); // the indexes are taken in order
    EXPECT_EQ(bar.barItems(), QList({items[1], items[2], items[0]}));
    bar.replaceBarItemsAtIndexes({2, 0}, {items[3], items[4]});
    EXPECT_EQ(bar.barItems(), QList({items[3], items[2], items[4]}));
    bar.removeBarItemsAtIndexes({0, 2});
    EXPECT_EQ(bar.barItems(), QList({items[2]}));
    bar.replaceObjectInBarItemsAtIndex(0, items[0]);
    bar.removeObjectFromBarItemsAtIndex(0);
    EXPECT_EQ(bar.countOfBarItems(), 0);
}

namespace {

class TitledController : public ZUNOBaseViewController {
protected:
    std::unique_ptr<QWidget> createView() override { return std::make_unique<QLabel>("controller"); }
};

} // namespace

TEST_F(BarFixture, ASelectionShowsTheTargetsViewAndAlwaysTellsTheDelegate)
{
    TitledController controller;
    QPointer<QLabel> targetView = new QLabel("view");
    auto byController = addItem("controller", &controller);
    auto byView = addItem("view", targetView);
    auto untargeted = addItem("none", nullptr);
    bar.view();

    bar.setSelectionIndex(0);
    EXPECT_EQ(onlySubview(contentArea), controller.view());
    EXPECT_EQ(controller.view()->size(), QSize(400, 240));

    bar.setSelectionIndex(1);
    EXPECT_EQ(onlySubview(contentArea), targetView.data());

    bar.setSelectionIndex(2);
    EXPECT_EQ(onlySubview(contentArea), targetView.data()) << "an item without target leaves the content";

    bar.setSelectionIndex(0);
    settle();
    EXPECT_EQ(onlySubview(contentArea), controller.view());
    ASSERT_FALSE(targetView.isNull()) << "the item keeps its view while it is not shown";
    bar.setSelectionIndex(1);
    EXPECT_EQ(onlySubview(contentArea), targetView.data());

    const QList<std::pair<ZUNOBarViewItem *, int>> told = {{byController.get(), 0},
                                                           {byView.get(), 1},
                                                           {untargeted.get(), 2},
                                                           {byController.get(), 0},
                                                           {byView.get(), 1}};
    EXPECT_EQ(delegate.selections, told);
}

namespace {

// A view whose currentView answers whatever the test gives it.
class AnsweringView : public QWidget, public ZUNOCurrentViewProvider {
public:
    QObject *answer = nullptr;
    QObject *currentView() override { return answer; }
};

} // namespace

TEST(ZUNOBarViewItem, UnsupportedTargetsAndAnswersRaise)
{
    ZUNOBarViewItem item;
    QObject notAView;
    notAView.setObjectName("plain");
    const auto viewTarget = thrown([&] { item.setViewTarget(&notAView); });
    EXPECT_EQ(viewTarget.first, QString("Unsupported bar item viewTarget"));
    EXPECT_TRUE(viewTarget.second.startsWith(
        "ZUNOBarViewItem does not support view targets of class QObject (QObject("))
        << viewTarget.second.toStdString();
    EXPECT_EQ(item.viewTarget(), nullptr);

    QPointer<AnsweringView> target = new AnsweringView; // the item's from now on
    item.setViewTarget(target);
    EXPECT_EQ(item.contentView(), nullptr) << "no current view";
    QLabel current;
    target->answer = &current;
    EXPECT_EQ(item.contentView(), &current);
    target->answer = &notAView;
    const auto targetView = thrown([&] { item.contentView(); });
    EXPECT_EQ(targetView.first, QString("Unsupported bar item targetView"));
    EXPECT_TRUE(
        targetView.second.startsWith("ZUNOBarViewItem viewTarget implements 'currentView' but does not "
                                     "return a valid NSView object (QObject("))
        << targetView.second.toStdString();

    item.setViewTarget(nullptr);
    EXPECT_EQ(item.contentView(), nullptr);
    EXPECT_TRUE(target.isNull()) << "a view target without parent goes with the item";
}
