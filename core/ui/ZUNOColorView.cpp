#include "core/ui/ZUNOColorView.h"

#include <QPainter>

namespace zuno::core {

ZUNOColorView::ZUNOColorView(QWidget *parent) : ZUNOView(parent) {}

void ZUNOColorView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void ZUNOColorView::setAlphaValue(double alpha)
{
    m_alphaValue = alpha;
    update();
}

void ZUNOColorView::setWhite()
{
    setBackgroundColor(Qt::white);
}

void ZUNOColorView::setBlack()
{
    setBackgroundColor(Qt::black);
}

void ZUNOColorView::setLightBlue()
{
    setBackgroundColor(QColor::fromRgbF(0.875f, 0.9f, 0.96f));
}

void ZUNOColorView::setGray()
{
    setBackgroundColor(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

void ZUNOColorView::setLightGray()
{
    setBackgroundColor(QColor::fromRgbF(2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f));
}

void ZUNOColorView::setDarkGray()
{
    setBackgroundColor(QColor::fromRgbF(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
}

void ZUNOColorView::drawRect(QPainter &painter, const QRect &dirtyRect)
{
    painter.setOpacity(m_alphaValue);
    if (m_backgroundColor.isValid())
        painter.fillRect(dirtyRect, m_backgroundColor);
    ZUNOView::drawRect(painter, dirtyRect);
}

} // namespace zuno::core
