/*
 * Puts an existing widget inside a scroll area, and the scroll area where the widget was.
 * wrapContentView() works in a fixed order: it notes the old frame, moves the controller's view
 * into the old parent, moves the widget into the scroll content and only then sets the sizes. The
 * outlets build the form when first asked, and one helper sets the background for both the normal
 * and the debug look.
 */
#include "core/ui/ZUNOScrollViewController.h"

#include "platform/ZUNOException.h"
#include "ui_ZUNOScrollView.h"

#include <QScrollBar>

namespace zuno::core {

ZUNOScrollViewController::ZUNOScrollViewController(QObject *parent) : ZUNOBaseViewController(parent) {}

ZUNOScrollViewController::~ZUNOScrollViewController() = default;

std::unique_ptr<QWidget> ZUNOScrollViewController::createView()
{
    return viewFromForm<ZUNOColorView>(m_ui);
}

QScrollArea *ZUNOScrollViewController::scrollView()
{
    view();
    return m_ui->_scrollView;
}

ZUNOView *ZUNOScrollViewController::scrollContentView()
{
    view();
    return m_ui->_scrollContentView;
}

void ZUNOScrollViewController::awakeFromNib()
{
    setScrollBackground(Qt::white);
}

void ZUNOScrollViewController::setScrollBackground(const QColor &color)
{
    // The viewport is the widget seen behind the document. Its Window colour is painted only with
    // autoFillBackground on.
    QWidget *viewport = scrollView()->viewport();
    QPalette colors = viewport->palette();
    colors.setColor(QPalette::Window, color);
    viewport->setPalette(colors);
    viewport->setAutoFillBackground(true);
}

void ZUNOScrollViewController::wrapContentView(QWidget *contentView)
{
    // Checked before anything moves, so a null argument leaves the widgets as they were.
    if (!contentView) {
        throw ZUNOException(QStringLiteral("NSInternalInconsistencyException"),
                            QStringLiteral("contentView != nil"));
    }
    // The frame and the parent are both read before the moves, since the moves change the parent
    // and may change the frame.
    const QRect before = contentView->geometry();
    injectMyViewIntoContentView(contentView->parentWidget());
    replaceContentsOfView(scrollContentView(), contentView);
    // For example, a frame of 300 x 200 at (10, 20) and a viewport of 400 x 150 at (0, 0) unite to
    // 400 x 220 at (0, 0), which gives 398 x 219.
    const QRect united = before.united(scrollView()->viewport()->geometry());
    const QRect frame(united.topLeft(), united.size() - QSize(2, 1));
    scrollView()->widget()->setGeometry(frame);
    contentView->setGeometry(frame);
    // A scroll to (0, height) counted from the bottom-left corner: the document's top.
    scrollView()->verticalScrollBar()->setValue(scrollView()->verticalScrollBar()->minimum());
}

void ZUNOScrollViewController::initDebugLayout()
{
    setDebugColorRed(0.9, 0.8, 0.8, view());
    setDebugColorRed(0.6, 0.6, 0.9, scrollView()->widget());
    setDebugColorRed(0.9, 0.1, 0.1, scrollContentView());
    setScrollBackground(Qt::yellow);
}

} // namespace zuno::core
