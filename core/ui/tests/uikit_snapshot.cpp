// Shows the UI kit's looks in one small window and saves a screenshot of it as a PNG:
// a striped list, a bar with its content area, and progress bars in the custom and the
// standard look, determinate and indeterminate. Usage: uikit_snapshot OUTPUT.png
#include "core/ui/ZUNOBarViewController.h"
#include "core/ui/ZUNOColorView.h"
#include "core/ui/ZUNOProgressIndicator.h"
#include "core/ui/ZUNOStripedView.h"
#include "core/ui/ZUNOWindow.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTextStream>

using namespace zuno::core;

namespace {

void addStripedRows(ZUNOStripedView &striped)
{
    const QStringList rows = {"Firefox 115.3", "Office Suite 16.77", "Printer Drivers", "VPN Profile"};
    for (int i = 0; i < rows.size(); ++i) {
        auto *row = new QLabel("  " + rows[i], &striped);
        row->setGeometry(0, i * 24, striped.width(), 24);
    }
    striped.injectStripedViews();
}

QWidget *contentPage(const QString &text, void (ZUNOColorView::*preset)())
{
    auto *page = new ZUNOColorView;
    (page->*preset)();
    auto *label = new QLabel(text, page);
    label->move(12, 12);
    return page;
}

std::shared_ptr<ZUNOBarViewItem> barItem(const QString &title, QStyle::StandardPixmap icon, QObject *target)
{
    auto item = std::make_shared<ZUNOBarViewItem>();
    item->setTitle(title);
    item->setIcon(QApplication::style()->standardIcon(icon));
    item->setViewTarget(target);
    return item;
}

ZUNOProgressIndicator *progressBar(QWidget *parent, QRect frame, double value, bool indeterminate,
                                   bool standardLook)
{
    auto *bar = new ZUNOProgressIndicator(parent);
    bar->setGeometry(frame);
    bar->setStandardLook(standardLook);
    bar->setDoubleValue(value);
    bar->setIndeterminate(indeterminate);
    bar->startAnimation();
    return bar;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: uikit_snapshot OUTPUT.png\n";
        return 2;
    }

    ZUNOWindow window;
    window.setWindowTitle("UI kit");
    auto *root = new ZUNOColorView;
    root->setLightGray();
    root->setFixedSize(460, 330);
    window.setCentralWidget(root);

    auto *striped = new ZUNOStripedView(root);
    striped->setGeometry(10, 10, 200, 120);
    striped->setContrastBackground(true);
    addStripedRows(*striped);

    auto *barArea = new QWidget(root);
    barArea->setGeometry(220, 10, 230, 64);
    auto *contentArea = new QWidget(root);
    contentArea->setGeometry(220, 74, 230, 56);
    ZUNOBarViewController bar;
    bar.setAppBarView(barArea);
    bar.setAppContentView(contentArea);
    bar.addBarItem(barItem("Catalog", QStyle::SP_DirHomeIcon,
                           contentPage("Catalog page", &ZUNOColorView::setLightBlue)));
    bar.addBarItem(
        barItem("Queue", QStyle::SP_ArrowDown, contentPage("Installer queue", &ZUNOColorView::setWhite)));
    bar.view();
    bar.setSelectionIndex(0);

    const QList<ZUNOProgressIndicator *> bars = {
        progressBar(root, QRect(10, 150, 440, 20), 60.0, false, false),
        progressBar(root, QRect(10, 190, 440, 20), 60.0, true, false),
        progressBar(root, QRect(10, 240, 440, 24), 60.0, false, true),
        progressBar(root, QRect(10, 285, 440, 24), 60.0, true, true),
    };

    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    // The indeterminate custom bar is full from its second redraw on.
    for (ZUNOProgressIndicator *each : bars) {
        each->repaint();
        each->repaint();
    }
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
