#include "core/ui/ZUNOBaseViewController.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOFlippedColorView.h"
#include "core/ui/ZUNOFlippedView.h"
#include "core/ui/ZUNOStripedView.h"
#include "core/ui/ZUNOTableView.h"
#include "core/ui/ZUNOTextChangeDelegate.h"
#include "core/ui/ZUNOTextColorValueTransformer.h"
#include "core/ui/ZUNOTextField.h"
#include "core/ui/ZUNOWindow.h"
#include "core/ui/tests/UiPrinters.h"

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuno::core;

namespace {

// What the view draws over a background that is none of the colours it might use.
QImage rendered(QWidget &view)
{
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    // Without the window background that Qt paints under a top-level widget.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

::testing::AssertionResult hasColor(const QImage &image, QPoint at, QColor expected, int tolerance = 1)
{
    const QColor actual = image.pixelColor(at);
    const bool near = std::abs(actual.red() - expected.red()) <= tolerance &&
                      std::abs(actual.green() - expected.green()) <= tolerance &&
                      std::abs(actual.blue() - expected.blue()) <= tolerance;
    if (near)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << at.x() << ", " << at.y() << ") expected " << expected.name().toStdString() << ", got "
           << actual.name().toStdString();
}

const QColor kBackdrop(10, 200, 30);
const QColor kBorderGrey(128, 128, 128);

} // namespace

TEST(ZUNOView, ADefaultViewTakesNoFocusNoDropAndDrawsNothing)
{
    ZUNOView view;
    view.resize(40, 30);
    EXPECT_FALSE(view.acceptsFirstResponder());
    EXPECT_EQ(view.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(view.becomeFirstResponder());
    EXPECT_TRUE(view.resignFirstResponder());
    EXPECT_FALSE(view.isFlipped());
    EXPECT_TRUE(ZUNOFlippedView().isFlipped());
    EXPECT_TRUE(ZUNOFlippedColorView().isFlipped());

    view.setAcceptDrops(true);
    QMimeData data;
    data.setText("x");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());

    const QImage image = rendered(view);
    for (QPoint at : {QPoint(0, 0), QPoint(20, 15), QPoint(39, 29)})
        EXPECT_TRUE(hasColor(image, at, kBackdrop));
}

TEST(ZUNOView, TheBorderRunsAlongTheBoundsInGreyHalf)
{
    ZUNOView view;
    view.resize(40, 30);
    view.setDrawBorder(true);
    const QImage image = rendered(view);
    for (QPoint at :
         {QPoint(0, 0), QPoint(0, 15), QPoint(20, 0), QPoint(39, 15), QPoint(20, 29), QPoint(39, 29)})
        EXPECT_TRUE(hasColor(image, at, kBorderGrey));
    for (QPoint at : {QPoint(1, 1), QPoint(20, 15), QPoint(38, 28)})
        EXPECT_TRUE(hasColor(image, at, kBackdrop));
}

namespace {

struct RecordingDragAndDrop : ZUNODragAndDrop {
    Qt::DropActions offered = Qt::CopyAction;
    bool prepared = true;
    bool performed = true;
    QStringList calls;
    Qt::DropActions draggingEntered(QDropEvent *) override
    {
        calls << "entered";
        return offered;
    }
    bool prepareForDragOperation(QDropEvent *) override
    {
        calls << "prepare";
        return prepared;
    }
    bool performDragOperation(QDropEvent *) override
    {
        calls << "perform";
        return performed;
    }
    void concludeDragOperation(QDropEvent *) override { calls << "conclude"; }
};

} // namespace

TEST(ZUNOView, TheDragAndDropDelegateDecidesEachStepOfADrop)
{
    struct Case {
        const char *name;
        bool prepared;
        bool performed;
        bool accepted;
        QStringList calls;
    };
    const Case cases[] = {
        {"taken", true, true, true, {"entered", "prepare", "perform", "conclude"}},
        {"not performed", true, false, false, {"entered", "prepare", "perform"}},
        {"not prepared", false, true, false, {"entered", "prepare"}},
    };
    for (const Case &c : cases) {
        ZUNOView view;
        view.setAcceptDrops(true);
        auto delegate = std::make_shared<RecordingDragAndDrop>();
        delegate->prepared = c.prepared;
        delegate->performed = c.performed;
        view.setDragAndDropDelegate(delegate);
        QMimeData data;
        QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_TRUE(enter.isAccepted()) << c.name;
        QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << c.name;
        EXPECT_EQ(delegate->calls, c.calls) << c.name;
    }
}

TEST(ZUNOView, DelegatesHearOfFocusAndOfTheMouseComingAndGoing)
{
    struct Refusing : ZUNOFirstResponder {
        int asked = 0;
        bool becomeFirstResponder(ZUNOView &) override
        {
            ++asked;
            return false;
        }
    };
    struct Tracking : ZUNOMouseTracking {
        QStringList calls;
        void mouseEntered(QEnterEvent *) override { calls << "entered"; }
        void mouseExited(QEvent *) override { calls << "exited"; }
    };
    ZUNOView view;
    auto refusing = std::make_shared<Refusing>();
    auto tracking = std::make_shared<Tracking>();
    view.setShouldAcceptFirstResponder(true);
    view.setFirstResponderDelegate(refusing);
    view.setMouseTrackingDelegate(tracking);
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    EXPECT_FALSE(view.becomeFirstResponder());

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&view, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(tracking->calls, QStringList({"entered", "exited"}));
}

namespace {

// Takes (or leaves) every event its view passes on, and counts them.
class ResponderController : public ZUNOBaseViewController {
public:
    bool takes = true;
    int seen = 0;
    bool responderEvent(QEvent *) override
    {
        ++seen;
        return takes;
    }
};

class KeyCounter : public QWidget {
public:
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent *) override { ++presses; }
};

} // namespace

TEST(ZUNOView, TheViewControllerStandsBetweenTheViewAndItsParent)
{
    for (bool takes : {true, false}) {
        KeyCounter parent;
        ResponderController controller;
        controller.takes = takes;
        auto *view = qobject_cast<ZUNOView *>(controller.view());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->viewController(), &controller);
        view->setParent(&parent);

        QTest::keyPress(view, Qt::Key_A);
        EXPECT_EQ(controller.seen, 1) << takes;
        EXPECT_EQ(parent.presses, takes ? 0 : 1) << takes;
    }
}

TEST(ZUNOView, ViewContainsViewSearchesTheWholeTree)
{
    QWidget a;
    auto *child = new QWidget(&a);
    auto *grandchild = new QWidget(child);
    QWidget other;
    EXPECT_TRUE(ZUNOView::viewContainsView(&a, &a));
    EXPECT_TRUE(ZUNOView::viewContainsView(&a, child));
    EXPECT_TRUE(ZUNOView::viewContainsView(&a, grandchild));
    EXPECT_FALSE(ZUNOView::viewContainsView(child, &a));
    EXPECT_FALSE(ZUNOView::viewContainsView(&a, &other));
    EXPECT_FALSE(ZUNOView::viewContainsView(&a, nullptr));
}

TEST(ZUNOColorView, FillsItselfWithItsColourBelowTheBorder)
{
    ZUNOColorView view;
    view.resize(20, 20);
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::white));
    view.setLightBlue();
    EXPECT_EQ(view.backgroundColor(), QColor::fromRgbF(0.875f, 0.9f, 0.96f));
    view.setDrawBorder(true);
    const QImage image = rendered(view);
    EXPECT_TRUE(hasColor(image, QPoint(10, 10), QColor(223, 230, 245)));
    EXPECT_TRUE(hasColor(image, QPoint(0, 10), kBorderGrey));

    view.setBackgroundColor(QColor());
    EXPECT_TRUE(hasColor(rendered(view), QPoint(10, 10), kBackdrop));
}

TEST(ZUNOStripedView, RowsAreStripedWhiteShadeWhiteAndOthersAreWrapped)
{
    ZUNOStripedView striped;
    striped.resize(100, 100);
    auto *first = new ZUNOColorView(&striped);
    first->setGeometry(0, 0, 100, 20);
    auto *second = new QLabel("second", &striped);
    second->setGeometry(0, 20, 100, 20);
    second->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *third = new QWidget(&striped);
    third->setGeometry(0, 40, 100, 20);
    striped.awakeFromNib();

    const QList<QWidget *> rows = ZUNOView::subviews(&striped);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], first);
    auto *wrapper = qobject_cast<ZUNOColorView *>(rows[1]);
    ASSERT_NE(wrapper, nullptr) << "the label is wrapped in its place";
    EXPECT_EQ(second->parentWidget(), wrapper);
    EXPECT_EQ(second->pos(), QPoint(0, 0));
    EXPECT_EQ(wrapper->geometry(), QRect(0, 20, 100, 20));
    EXPECT_EQ(wrapper->sizePolicy(), second->sizePolicy());
    EXPECT_EQ(third->parentWidget(), rows[2]);

    const QColor shade = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
    EXPECT_EQ(first->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(wrapper->backgroundColor(), shade);
    EXPECT_EQ(qobject_cast<ZUNOColorView *>(rows[2])->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(striped.endColor(), shade);

    // Below the rows: white, or the colour that continues the stripes.
    EXPECT_TRUE(hasColor(rendered(striped), QPoint(95, 30), QColor(230, 230, 230))) << "the label's wrapper";
    EXPECT_TRUE(hasColor(rendered(striped), QPoint(50, 80), QColor(Qt::white)));
    striped.setContrastBackground(true);
    EXPECT_TRUE(hasColor(rendered(striped), QPoint(50, 80), QColor(230, 230, 230)));

    striped.setShadeColor(Qt::darkCyan);
    EXPECT_EQ(wrapper->backgroundColor(), QColor(Qt::darkCyan));
    EXPECT_EQ(first->backgroundColor(), QColor(Qt::white));
}

namespace {

// A widget of the window that has the focus and records the keys that reach it.
class FocusedKeys : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        static const QList<int> modifiers = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt};
        if (!modifiers.contains(event->key()))
            keys << event->key();
    }
};

} // namespace

TEST(ZUNOWindow, ThreeShortcutsGoToTheirCallbacksMaskedToShiftCtrlAndMeta)
{
    ZUNOWindow window;
    auto *focused = new FocusedKeys;
    window.setCentralWidget(focused);
    QString called;
    window.setControlLeftBracketSelector([&] { called = "left"; });
    window.setControlRightBracketSelector([&] { called = "right"; });
    window.setCommandDeleteSelector([&] { called = "delete"; });

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *expected; // "" when the key reaches the widget
    };
    const Qt::KeyboardModifiers commandShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {Qt::Key_BracketLeft, commandShift, "left"},
        {Qt::Key_BraceLeft, commandShift, "left"},
        {Qt::Key_BracketRight, commandShift, "right"},
        {Qt::Key_BraceRight, commandShift, "right"},
        {Qt::Key_BraceLeft, commandShift | Qt::AltModifier, "left"},
        {Qt::Key_BraceLeft, commandShift | Qt::MetaModifier, ""},
        {Qt::Key_BracketLeft, Qt::ControlModifier, ""},
        {Qt::Key_Backspace, Qt::ControlModifier, "delete"},
        {Qt::Key_Delete, Qt::ControlModifier, "delete"},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, "delete"},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::MetaModifier, ""},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {Qt::Key_Delete, Qt::NoModifier, ""},
    };
    for (const Case &c : cases) {
        called.clear();
        focused->keys.clear();
        QTest::keyClick(focused, c.key, c.modifiers);
        EXPECT_EQ(called, QString(c.expected)) << "key " << c.key << " modifiers " << c.modifiers.toInt();
        EXPECT_EQ(focused->keys.size(), *c.expected ? 0 : 1) << "key " << c.key;
    }

    // Without its callback the combination reaches the widget.
    window.setControlLeftBracketSelector(nullptr);
    focused->keys.clear();
    QTest::keyClick(focused, Qt::Key_BraceLeft, commandShift);
    EXPECT_EQ(focused->keys, QList<int>({Qt::Key_BraceLeft}));

    // Another window's keys are not this window's business.
    FocusedKeys elsewhere;
    window.setControlLeftBracketSelector([&] { called = "left"; });
    called.clear();
    QTest::keyClick(&elsewhere, Qt::Key_BraceLeft, commandShift);
    EXPECT_EQ(called, QString());
    EXPECT_EQ(elsewhere.keys.size(), 1);
}

namespace {

// A table of four rows; the menu callback counts its calls.
class TableFixture : public ::testing::Test {
protected:
    TableFixture()
    {
        model.setRowCount(4);
        model.setColumnCount(2);
        table.setModel(&model);
        table.resize(200, 300);
        table.setMenuForEventSelector([this](QContextMenuEvent *) {
            ++menuRequests;
            return &menu;
        });
    }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex &index : table.selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QMenu *rightClickOnRow(int row)
    {
        const int y = row < model.rowCount() ? table.rowViewportPosition(row) + 2 : 290;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, y),
                                table.viewport()->mapToGlobal(QPoint(10, y)));
        return table.menuForEvent(&event);
    }
    void select(std::initializer_list<int> rows)
    {
        table.clearSelection();
        for (int row : rows)
            table.selectionModel()->select(model.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QStandardItemModel model;
    ZUNOTableView table;
    QMenu menu;
    int menuRequests = 0;
};

} // namespace

TEST_F(TableFixture, ARightClickSelectsItsRowUnderTheMultipleSelectionRule)
{
    struct Case {
        const char *name;
        QAbstractItemView::SelectionMode mode;
        std::initializer_list<int> before;
        int clicked; // 4: below the last row
        QList<int> after;
    };
    const Case cases[] = {
        {"selected row among several", QAbstractItemView::ExtendedSelection, {0, 1}, 1, {0, 1}},
        {"unselected row", QAbstractItemView::ExtendedSelection, {0, 1}, 2, {2}},
        {"single selection", QAbstractItemView::SingleSelection, {1}, 1, {1}},
        {"single selection, other row", QAbstractItemView::SingleSelection, {1}, 3, {3}},
        {"below the last row", QAbstractItemView::ExtendedSelection, {0, 2}, 4, {0, 2}},
    };
    for (const Case &c : cases) {
        table.setSelectionMode(c.mode);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        select(c.before);
        menuRequests = 0;
        EXPECT_EQ(rightClickOnRow(c.clicked), &menu) << c.name;
        EXPECT_EQ(menuRequests, 1) << c.name;
        EXPECT_EQ(selectedRows(), c.after) << c.name;
    }
}

TEST_F(TableFixture, ADisabledTableOrOneWithoutCallbackGivesNoMenu)
{
    table.setEnabled(false);
    select({0});
    EXPECT_EQ(rightClickOnRow(2), nullptr);
    EXPECT_EQ(menuRequests, 0);
    EXPECT_EQ(selectedRows(), QList<int>({0}));

    table.setEnabled(true);
    table.setMenuForEventSelector(nullptr);
    EXPECT_EQ(rightClickOnRow(2), nullptr);
}

TEST_F(TableFixture, KeysGoToTheCallbackAndThenToTheTable)
{
    QList<int> notified;
    table.setNotifyKeyDown([&](QKeyEvent *event) { notified << event->key(); });
    table.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(notified, QList<int>({Qt::Key_Down}));
    EXPECT_EQ(table.currentIndex().row(), 1) << "the table moved on as usual";
}

TEST(ZUNOTextField, TheTextTakesTheColourOfItsState)
{
    QWidget parent;
    auto *field = new ZUNOTextField(&parent);
    field->setEnabledColor(Qt::blue);
    field->setDisabledColor(Qt::red);
    field->setEnabled(false);
    EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::red));
    field->setEnabled(true);
    EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::blue));
    parent.setEnabled(false);
    EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::red));

    // A missing colour goes back to its default.
    field->setDisabledColor(QColor());
    parent.setEnabled(true);
    EXPECT_EQ(field->disabledColor(), QApplication::palette().color(QPalette::Disabled, QPalette::Text));
}

TEST(ZUNOTextChangeDelegate, TheUsersEditsReachTheCallbackWithTheirField)
{
    QLineEdit host;
    QLineEdit user;
    ZUNOTextChangeDelegate delegate;
    delegate.watch(&host);
    delegate.watch(&user);
    QList<QLineEdit *> changed;
    delegate.setNotifyTextChanged([&](QLineEdit *control) { changed << control; });
    QTest::keyClicks(&user, "ab");
    host.setText("set in code");
    EXPECT_EQ(changed, QList<QLineEdit *>({&user, &user}));
}

TEST(ZUNOTextColorValueTransformer, TrueGivesWhiteAnythingElseBlack)
{
    struct Case {
        QVariant value;
        bool white;
    };
    const Case cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {0.5, true},
        {QString("YES"), true},
        {QString("no"), false},
        {QString("2"), true},
        {QVariant(), false},
        {QColor(Qt::red), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZUNOTextColorValueTransformer::transformedValue(c.value),
                  c.white ? QColor(Qt::white) : QColor(Qt::black))
            << c.value.toString().toStdString();
    }
    EXPECT_FALSE(ZUNOTextColorValueTransformer::allowsReverseTransformation());
}
