/*
 * Checks the outline view and its cells by what they show and return: expanded rows, menus,
 * frames, heights and single pixels of a grabbed image. Tests of the tree build nodes, pass them
 * to show, which gives them to the controller and lays the rows out at once, and then send keys,
 * clicks or focus events. Behaviour that depends on the system version is tested by writing a
 * version into a temporary root before the object that reads it is created or initialized. The
 * last two tests cover small helpers and need no outline.
 */
#include "packaging/outline/ui/ZUNOAccessibilityHelper.h"
#include "packaging/outline/ui/ZUNOImageAndTextCell.h"
#include "packaging/outline/ui/ZUNOSortedMenuItems.h"
#include "packaging/outline/ui/ZUNOVerticallyCenteredCell.h"
#include "packaging/outline/ui/tests/OutlineUiTestKit.h"
#include "testing/Wait.h"

#include <QAction>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace zuno::packaging;
using namespace zuno::packaging::outlinetest;

namespace {

// An image that has no pixels to give.
class NoPixelsEngine : public QIconEngine {
public:
    void paint(QPainter *, const QRect &, QIcon::Mode, QIcon::State) override {}
    QIconEngine *clone() const override { return new NoPixelsEngine; }
    QPixmap pixmap(const QSize &, QIcon::Mode, QIcon::State) override { return {}; }
    // QIcon asks its engine whether it is null, so the icon counts as present, and the lack of
    // pixels shows only when a pixmap is requested.
    bool isNull() override { return false; }
};

class OutlineViewTest : public ::testing::Test, public OutlineFixture {
protected:
    // A plain tree: the root's children, shown.
    void show(const OutlineNodeList &children)
    {
        root = plainNode("", children);
        controller.setContent(root);
        view.doItemsLayout();
    }

    // A key click is a press and a release. With a modifier, QTest also sends the press of the
    // modifier key itself.
    void sendKey(int key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(&view, Qt::Key(key), modifiers);
    }

    // The viewport is grabbed and not the whole view, so that pixel positions match the rectangles
    // from visualRect.
    QImage rendered() { return view.viewport()->grab().toImage(); }

    OutlineNodePtr root;
};

} // namespace

TEST_F(OutlineViewTest, ReloadRestoresTheRememberedExpansion)
{
    const OutlineNodePtr leaf = plainNode("leaf");
    const OutlineNodePtr third = plainNode("third", {leaf});
    const OutlineNodePtr second = plainNode("second", {third});
    const OutlineNodePtr first = plainNode("first", {second});
    const OutlineNodePtr hidden = plainNode("hidden", {plainNode("x")});
    const OutlineNodePtr closed = plainNode("closed", {hidden});
    // hidden is marked as well although its parent is not, which gives a remembered expansion that
    // must not take effect.
    for (const OutlineNodePtr &node : {first, second, third, hidden})
        node->setIsExpanded(true);
    show({first, closed});

    EXPECT_TRUE(view.isExpanded(row(first)) && view.isExpanded(row(second)) && view.isExpanded(row(third)));
    EXPECT_FALSE(view.isExpanded(row(closed)));
    EXPECT_FALSE(view.isExpanded(row(hidden))) << "below a collapsed node nothing is expanded";
    // Checks the rows as laid out, beyond the flag: leaf can follow third directly only if third
    // is really open.
    EXPECT_EQ(view.indexBelow(row(third)), row(leaf));
}

TEST_F(OutlineViewTest, AltArrowsExpandAndCollapseWholeFolderSubtrees)
{
    FileTree files;
    files.add({"top/sub/deeper/file", "top/other/", "top/plain"});
    const FolderItemPtr top = ZUNOFolderItem::create();
    top->updateWithPath(files.path("top"));
    // A second row beside the folder, so that a selection that jumps to another row would be
    // noticed.
    const OutlineNodePtr before = detailNode("before", &log);
    show({before, top});
    QList<int> keys;
    // QTest sends the press of Alt as an event of its own; it is left out so that each sendKey
    // gives one entry.
    view.setNotifyKeyDown([&keys](QKeyEvent *event) {
        if (event->key() != Qt::Key_Alt)
            keys << event->key();
    });
    controller.selectNode(top);

    sendKey(Qt::Key_Right, Qt::AltModifier);
    // The children are looked up only now because a folder's listing comes with its expansion; sub
    // and deeper are found only if the whole subtree was opened.
    const FolderItemPtr sub = top->findChildWithFileName("sub");
    ASSERT_TRUE(sub);
    const FolderItemPtr deeper = sub->findChildWithFileName("deeper");
    ASSERT_TRUE(deeper);
    EXPECT_TRUE(view.isExpanded(row(top)) && view.isExpanded(row(sub)) && view.isExpanded(row(deeper)));
    EXPECT_EQ(model.rowCount(row(deeper)), 1);
    EXPECT_EQ(selectedTitles(), QStringList{"top"}) << "the selected row stays";
    EXPECT_EQ(top->treeController(), &model) << "the tree controller is given back";

    sendKey(Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(view.isExpanded(row(deeper))) << "other keys with Alt do nothing";

    sendKey(Qt::Key_Left, Qt::AltModifier);
    // For the inner folders the nodes' own flags are checked, so opening top again alone would not
    // bring its old subtree back.
    EXPECT_FALSE(view.isExpanded(row(top)) || sub->isExpanded() || deeper->isExpanded());
    EXPECT_EQ(selectedTitles(), QStringList{"top"});
    EXPECT_EQ(keys, (QList<int>{Qt::Key_Right, Qt::Key_A, Qt::Key_Left})) << "the host sees every key";

    // An Alt-click toggles the clicked row's subtree; on empty space it deselects.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::AltModifier, view.visualRect(row(top)).center());
    // The folder was collapsed, so the toggle opens it, down to deeper and not just the first
    // level.
    EXPECT_TRUE(view.isExpanded(row(top)) && view.isExpanded(row(deeper)));
    // Five pixels from the left and bottom edges, which is below the last row of this short tree.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::AltModifier,
                      QPoint(5, view.viewport()->height() - 5));
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_TRUE(view.isExpanded(row(top)));
}

TEST_F(OutlineViewTest, ContextMenusComeFromTheDataObjectOrTheHost)
{
    std::shared_ptr<DetailData> dataA, dataB;
    const OutlineNodePtr a = detailNode("a", &log, &dataA);
    const OutlineNodePtr b = detailNode("b", &log, &dataB);
    show({a, b});
    const QPoint empty(5, view.viewport()->height() - 5);

    // Asking for the menu also selects the row under the pointer, and the menu is that of the
    // newly selected node.
    EXPECT_EQ(view.menuForPosition(view.visualRect(row(a)).center()), dataA->menu());
    EXPECT_EQ(selectedTitles(), QStringList{"a"});

    // Getting b's menu would first need a to be left. As a refuses, there is no menu at all,
    // neither a's nor b's.
    dataA->veto = true;
    EXPECT_EQ(view.menuForPosition(view.visualRect(row(b)).center()), nullptr);
    EXPECT_EQ(selectedTitles(), QStringList{"a"}) << "a refused change keeps the selection";

    EXPECT_EQ(view.menuForPosition(empty), nullptr) << "no callback, no menu";
    QMenu hostMenu;
    ZUNOOutlineView *askedBy = nullptr;
    controller.host().rightClickMenuForNoSelection = [&](ZUNOOutlineView *asking) {
        askedBy = asking;
        return &hostMenu;
    };
    EXPECT_EQ(view.menuForPosition(empty), &hostMenu);
    EXPECT_EQ(askedBy, &view);

    // The host's callback is still set, so the missing menu is due to the disabled view alone.
    view.setEnabled(false);
    EXPECT_EQ(view.menuForPosition(empty), nullptr);
}

TEST_F(OutlineViewTest, RowsBelowTheTopLevelMoveRightFrom10_7WithTheSwitch)
{
    const OutlineNodePtr child = plainNode("child");
    child->setIndentation(5);
    const OutlineNodePtr top = plainNode("top", {child, plainNode("sibling")});
    top->setIsExpanded(true);
    show({top});
    struct Case {
        QByteArray version;
        bool on;
        int shift;
    };
    // The shift needs both the switch and version 10.7 or later. 10.10 is there because it must
    // rank above 10.7, though as text or as a decimal number it would come before it.
    const Case cases[] = {{"10.5", true, 0},  {"10.7", true, 14}, {"10.10", true, 14},
                          {"10.5", false, 0}, {"10.7", false, 0}, {"10.10", false, 0}};
    for (const Case &each : cases) {
        SCOPED_TRACE(each.version.toStdString() + (each.on ? " on" : " off"));
        // Must precede the creation of the view, which would otherwise take the version of the
        // case before.
        writeOsVersion(tempRoot, each.version);
        ZUNOOutlineView fresh; // the OS is asked once per view
        fresh.setModel(&model);
        fresh.setIndentAfterTopLevelOn10_7(each.on);
        fresh.resize(300, 200);
        fresh.show();
        fresh.doItemsLayout();
        // This view is not attached to the controller, which restores expansions, so the row is
        // opened by hand to make child visible.
        fresh.expand(row(top));
        for (const auto &[node, level] : {std::pair{top, 0}, std::pair{child, 1}}) {
            const QModelIndex index = row(node);
            // The qualified call bypasses the view's own override and gives the plain Qt rectangle
            // to measure the shift against.
            const QRect base = fresh.QTreeView::visualRect(index);
            const int shift = level == 0 ? 0 : each.shift;
            EXPECT_EQ(fresh.cellFrame(index), base.adjusted(shift, 0, 0, 0)) << "level " << level;
            const QRect baseTriangle(base.x() - fresh.indentation(), base.y(), fresh.indentation(),
                                     base.height());
            // The triangle sits one indentation step left of the cell and also moves by the node's
            // own indentation, which the cell frame leaves out. For child on 10.7 with the switch
            // on, that is 14 + 5 = 19 for the triangle but 14 for the cell.
            EXPECT_EQ(fresh.disclosureFrame(index),
                      baseTriangle.translated(shift + qRound(node->indentation()), 0))
                << "level " << level;
        }
    }
}

TEST_F(OutlineViewTest, HeaderBandSpansTheOutlineAndIconsSitTwoPointsIn)
{
    // QIcon loads a file only when it is needed, so the folder has to last until the rows have
    // been drawn.
    QTemporaryDir folder;
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QString png = folder.filePath("red.png");
    ASSERT_TRUE(red.save(png));
    const OutlineNodePtr iconRow = plainNode("with icon");
    iconRow->setIcon(QIcon(png));
    const OutlineNodePtr header = plainNode("Header", {iconRow});
    header->setNodeType(2);
    header->setCanSelect(false);
    header->setIsExpanded(true);
    show({header});

    const QImage image = rendered();
    const int width = view.viewport()->width();
    const QRect headerRow = view.visualRect(row(header));
    // The pixels below are sampled at the row's middle, which means little if the row does not
    // have the header height.
    ASSERT_EQ(headerRow.height(), 32);
    const int middle = headerRow.center().y();
    EXPECT_EQ(image.pixelColor(width / 2, middle), ZUNOImageAndTextCell::HeaderColor);
    EXPECT_EQ(image.pixelColor(width - 1, middle), ZUNOImageAndTextCell::HeaderFrameColor)
        << "the frame's edge";
    EXPECT_EQ(image.pixelColor(width - 4, middle), ZUNOImageAndTextCell::HeaderColor);

    // The image part starts 1 in; the 16 x 16 image 2 further.
    const QRect cell = view.visualRect(row(iconRow));
    // 1 for the image part and 2 for the gap make 3. The 32 pixel picture is scaled to 16, so red
    // runs from left to left + 15 and both neighbours must differ.
    const int left = cell.x() + 3;
    const int centre = cell.y() + cell.height() / 2;
    EXPECT_NE(image.pixelColor(left - 1, centre), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(left, centre), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(left + 15, centre), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(left + 16, centre), QColor(Qt::red));
}

TEST_F(OutlineViewTest, CellDrawsWithItsOwnPenAndLogsAnInvalidImageOncePerDrawing)
{
    const OutlineNodePtr node = plainNode("title");
    show({node});
    ZUNOImageAndTextCell cell;
    QImage canvas(200, 32, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // An unusual colour and a fractional width, so that a pen restored only in part would compare
    // unequal.
    QPen before(Qt::green);
    before.setWidthF(0.5);
    painter.setPen(before);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 32);

    cell.setNodeType(2);
    cell.setImage(QIcon(new NoPixelsEngine));
    // A null image might not be drawn at all, and then the count of messages would say nothing.
    ASSERT_FALSE(cell.image().isNull());
    ::testing::internal::CaptureStderr();
    cell.paint(&painter, option, row(node));
    const QString logged = QString::fromStdString(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(logged.count("Invalid Image"), 1) << logged.toStdString();
    EXPECT_EQ(painter.pen(), before) << "drawing a header leaves the painter's lines as they were";
    EXPECT_TRUE(ZUNOImageAndTextCell::imageResize(QIcon(), QSize(16, 16)).isNull());
}

TEST_F(OutlineViewTest, CellGeometryAndCopies)
{
    ZUNOImageAndTextCell cell;
    const QRect bounds(10, 0, 100, 18);
    // Without an image the title starts 3 in. With one it starts 3 + 16 = 19 in, so at x = 29
    // here; only the left edge moves, which leaves a width of 81.
    EXPECT_EQ(cell.titleRectForBounds(bounds), bounds.adjusted(3, 0, 0, 0));
    QPixmap pixels(32, 32);
    pixels.fill(Qt::blue);
    cell.setImage(QIcon(pixels));
    cell.setNodeType(2);
    EXPECT_EQ(cell.imageSize(), QSize(16, 16));
    EXPECT_EQ(cell.titleRectForBounds(bounds), bounds.adjusted(19, 0, 0, 0));
    const auto copy = cell.copy();
    // Equal cache keys mean that the copy shares the icon's data and has not built a new one.
    EXPECT_EQ(copy->image().cacheKey(), cell.image().cacheKey());
    EXPECT_EQ(copy->nodeType(), 2);

    ZUNOVerticallyCenteredCell centred;
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    const OutlineNodePtr node = plainNode("text");
    show({node});
    // The height depends on the font, so it is measured. The frame gets 20 more, half of which
    // goes above the text: 10 + 10 = 20 for the top.
    const int natural = centred.sizeHint(option, row(node)).height();
    EXPECT_EQ(centred.interiorFrame(QRect(5, 10, 80, natural + 20), option, row(node)),
              QRect(5, 20, 80, natural));
}

TEST_F(OutlineViewTest, EscapeAbandonsTheEditAndFocusRefreshesTheControls)
{
    std::shared_ptr<DetailData> dataA;
    const OutlineNodePtr a = detailNode("a", &log, &dataA);
    a->setIsEditable(true);
    dataA->renameAnswers = {true};
    dataA->controls = controls;
    show({a, plainNode("b")});
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, zuno::testing::scaledMsecs(std::chrono::seconds(5))));

    // Focus with nothing selected selects the first row and turns its controls on.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&view, &in);
    EXPECT_EQ(selectedTitles(), QStringList{"a"});
    EXPECT_TRUE(controls->isEnabled("a"));
    log.clear();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&view, &out);
    // Losing the focus makes the selected node store its edits, although the selection does not
    // change.
    EXPECT_TRUE(log.contains("a store")) << log.join(" | ").toStdString();

    controller.startRenameOfSelectedNode();
    ASSERT_TRUE(editor());
    editor()->setText("renamed");
    // The data object would accept a rename, so the missing log entry shows that Escape never
    // asked it.
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(zuno::testing::waitUntil([this] { return editor() == nullptr; }));
    EXPECT_TRUE(log.filter("rename").isEmpty()) << log.join(" | ").toStdString();
    EXPECT_EQ(a->title(), "a");
    EXPECT_TRUE(view.hasFocus());
}

TEST(OutlineHelpersTest, AccessibilityDescriptionsFrom10_6)
{
    // 10.10 must count as later than 10.6, which holds only if the parts are compared as numbers.
    const std::pair<QByteArray, bool> cases[] = {{"10.10", true}, {"10.6", true}, {"10.5", false}};
    for (const auto &[version, allowed] : cases) {
        SCOPED_TRACE(version.toStdString());
        zuno::testing::ScopedTempRoot tempRoot;
        writeOsVersion(tempRoot, version);
        ZUNOAccessibilityHelper helper;
        // Runs after the version is written, since each case expects an answer for its own
        // version.
        helper.initialize();
        EXPECT_EQ(helper.canMessWithAccessibilityAttributes(), allowed);
        QWidget widget;
        // Below 10.6 this call must leave the widget's description as it was.
        helper.setAccessibilityDescriptionFor(&widget, "Package sources");
        EXPECT_EQ(widget.accessibleDescription(), allowed ? "Package sources" : "");
    }
}

TEST(OutlineHelpersTest, MenuItemsSortByCodeUnits)
{
    ZUNOSortedMenuItems items;
    // The number after the title ends up as the action's data, the last one as its "tag" property.
    items.addMenuItemWithTitle("b", 1, 10);
    items.addMenuItemWithTitle("B", 2, 20);
    items.addMenuItemWithTitle("a", 3, 30);
    items.sort();
    QStringList titles;
    for (const QAction *item : items.menuItems())
        titles << item->text();
    // "B" has code 66, "a" 97 and "b" 98, so the capital comes first; an order that ignores case
    // would begin with "a".
    EXPECT_EQ(titles, (QStringList{"B", "a", "b"}));
    // Data and tag still belong to "B" after the sort, so whole items were moved and not just
    // their titles.
    EXPECT_EQ(items.menuItems().first()->data(), QVariant(2));
    EXPECT_EQ(items.menuItems().first()->property("tag").toLongLong(), 20);
}
