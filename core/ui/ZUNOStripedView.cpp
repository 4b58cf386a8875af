/*
 * Colours a view's child widgets alternately by their index in the child list.
 * injectStripedViews() turns each row into a colour view, by wrapping where needed, and from then
 * on updateColorStripes() can recolour the rows in place when a colour changes. The index counts,
 * not the position on screen, so rows added or reordered later need another pass.
 */
#include "core/ui/ZUNOStripedView.h"

#include "core/ui/ZUNOColorView.h"

#include <QPainter>

namespace zuno::core {

ZUNOStripedView::ZUNOStripedView(QWidget *parent) : ZUNOView(parent) {}

void ZUNOStripedView::awakeFromNib()
{
    injectStripedViews();
}

void ZUNOStripedView::injectStripedViews()
{
    // The list is a copy: injectView() adds and reparents children while the loop runs.
    const QList<QWidget *> rows = subviews(this);
    for (qsizetype i = 0; i < rows.size(); ++i)
        injectView(rows[i], i % 2 == 1);
}

void ZUNOStripedView::injectView(QWidget *view, bool shaded)
{
    const QColor color = shaded ? m_shadeColor : m_whiteColor;
    // A row that is a colour view already is only recoloured, so a second pass adds no second
    // wrapper.
    if (auto *colorView = qobject_cast<ZUNOColorView *>(view)) {
        colorView->setBackgroundColor(color);
        return;
    }
    // The wrapper starts as a sibling of the row. The row's geometry is relative to that shared
    // parent, and stackUnder() works only between siblings, so both steps come before setParent().
    auto *wrapper = new ZUNOColorView(view->parentWidget());
    wrapper->setGeometry(view->geometry());
    wrapper->setBackgroundColor(color);
    wrapper->setSizePolicy(view->sizePolicy());
    // Children stack in the order of their parent's list: the wrapper takes the row's place.
    wrapper->stackUnder(view);
    view->setParent(wrapper);
    view->move(0, 0);
    // setParent() hides the row, and a child added to a visible parent is not shown by itself, so
    // both need show().
    wrapper->show();
    view->show();
}

void ZUNOStripedView::updateColorStripes()
{
    const QList<QWidget *> rows = subviews(this);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // A row that is not a colour view is passed over but still counts, so the rows after it
        // keep their colours.
        if (auto *colorView = qobject_cast<ZUNOColorView *>(rows[i]))
            colorView->setBackgroundColor(stripeColor(i));
    }
}

QColor ZUNOStripedView::stripeColor(qsizetype row) const
{
    return row % 2 == 1 ? m_shadeColor : m_whiteColor;
}

QColor ZUNOStripedView::endColor() const
{
    // The row count is the index the next row would have: after three rows (white, shade, white),
    // index 3 is odd and gives shade.
    return stripeColor(subviews(this).size());
}

void ZUNOStripedView::setContrastBackground(bool contrast)
{
    m_contrastBackground = contrast;
    update();
}

void ZUNOStripedView::setWhiteColor(const QColor &color)
{
    if (color == m_whiteColor)
        return;
    m_whiteColor = color;
    updateColorStripes();
    update();
}

void ZUNOStripedView::setShadeColor(const QColor &color)
{
    if (color == m_shadeColor)
        return;
    m_shadeColor = color;
    updateColorStripes();
    update();
}

void ZUNOStripedView::drawRect(QPainter &painter, const QRect &dirtyRect)
{
    painter.fillRect(dirtyRect, m_contrastBackground ? endColor() : m_whiteColor);
}

} // namespace zuno::core
