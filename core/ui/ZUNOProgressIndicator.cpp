#include "core/ui/ZUNOProgressIndicator.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace zuno::core {

namespace {

// Qt's bar counts in integers: the standard look shows the fraction in these steps.
constexpr int kStandardSteps = 10000;
constexpr int kRedrawIntervalMs = 1000 / 30;
// How far a stripe's top edge lies left of its bottom edge.
constexpr double kStripeLean = 8.0;

QPainterPath roundedRect(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A gradient at 90 degrees: from start at the bottom of rect to end at its top.
QLinearGradient upwardGradient(const QRectF &rect, const QColor &start, const QColor &end)
{
    QLinearGradient gradient(rect.left(), rect.top(), rect.left(), rect.bottom());
    gradient.setColorAt(0.0, start);
    gradient.setColorAt(1.0, end);
    return gradient;
}

} // namespace

ZUNOProgressIndicator::ZUNOProgressIndicator(QWidget *parent) : QProgressBar(parent)
{
    setTextVisible(false);
    syncStandardBar();
}

void ZUNOProgressIndicator::setDoubleValue(double value)
{
    m_doubleValue = value;
    valuesChanged();
}

void ZUNOProgressIndicator::incrementBy(double delta)
{
    setDoubleValue(m_doubleValue + delta);
}

void ZUNOProgressIndicator::setMinValue(double value)
{
    m_minValue = value;
    valuesChanged();
}

void ZUNOProgressIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    valuesChanged();
}

void ZUNOProgressIndicator::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    valuesChanged();
}

void ZUNOProgressIndicator::setStandardLook(bool standardLook)
{
    m_standardLook = standardLook;
    update();
}

void ZUNOProgressIndicator::startAnimation()
{
    if (m_animator)
        return;
    m_animator = new QTimer(this);
    m_animator->setInterval(kRedrawIntervalMs);
    connect(m_animator, &QTimer::timeout, this, &ZUNOProgressIndicator::activateAnimation);
    m_animator->start();
}

void ZUNOProgressIndicator::activateAnimation()
{
    update();
}

void ZUNOProgressIndicator::valuesChanged()
{
    syncStandardBar();
    update();
}

double ZUNOProgressIndicator::fraction() const
{
    return m_doubleValue == 0.0 ? 0.0 : m_doubleValue / (m_maxValue - m_minValue);
}

void ZUNOProgressIndicator::syncStandardBar()
{
    if (m_indeterminate) {
        setRange(0, 0); // Qt's busy bar
        return;
    }
    setRange(0, kStandardSteps);
    const double steps = std::isfinite(fraction()) ? fraction() * kStandardSteps : 0.0;
    setValue(int(std::lround(std::clamp(steps, 0.0, double(kStandardSteps)))));
}

void ZUNOProgressIndicator::paintEvent(QPaintEvent *event)
{
    if (m_standardLook) {
        QProgressBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, height());
    painter.scale(1, -1);
    drawCustomLook(painter);
}

void ZUNOProgressIndicator::drawCustomLook(QPainter &painter)
{
    advanceStripePhase();
    const double shown = fraction();
    drawBezel(painter);
    if (shown == 0.0)
        return;
    const QRectF bounds(m_inset, m_inset, shown * width() - 2 * m_inset, height() - 2 * m_inset - 1.0);
    drawProgressWithBounds(painter, bounds);
    if (!m_indeterminate)
        return;
    // From the next redraw on the filled part spans the whole bar.
    m_doubleValue = m_maxValue;
    drawStripesInBounds(painter, bounds);
}

void ZUNOProgressIndicator::advanceStripePhase()
{
    if (m_progressOffset > 2 * m_stripeWidth - 1.0)
        m_progressOffset = 0.0;
    else
        m_progressOffset += 2.0;
}

void ZUNOProgressIndicator::drawBezel(QPainter &painter)
{
    const double h = getAdjustedHeight(height());
    const double r = getAdjustedRadius(h);
    painter.save();
    // The half of the bar away from the origin: its top.
    painter.setClipRect(QRectF(0, h * 0.5, width(), h * 0.5));
    painter.setPen(QPen(QColor(255, 255, 255, 51), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(QRectF(0.5, 0, width() - 1.0, h - 1.0), r));
    painter.restore();
    painter.fillPath(roundedRect(QRectF(0, 0, width(), h - 1.0), r), m_barColor);
}

void ZUNOProgressIndicator::drawProgressWithBounds(QPainter &painter, const QRectF &bounds)
{
    const double h = getAdjustedHeight(bounds.height());
    const QRectF filled(bounds.x(), bounds.y(), bounds.width(), h);
    painter.fillPath(roundedRect(filled, getAdjustedRadius(h)),
                     upwardGradient(filled, m_lighterProgressColor, m_darkerProgressColor));
}

void ZUNOProgressIndicator::drawStripesInBounds(QPainter &painter, const QRectF &bounds)
{
    // Stripes without width, or a bar without a range (an endless width), would never end
    // the loop below.
    if (m_stripeWidth <= 0.0 || !std::isfinite(bounds.width()))
        return;
    const double h = getAdjustedHeight(bounds.height());
    const QRectF stripeBounds(bounds.x(), bounds.y(), bounds.width(), h);
    QPainterPath stripes;
    stripes.setFillRule(Qt::WindingFill);
    for (int i = 0; bounds.width() / (2 * m_stripeWidth) >= i; ++i)
        stripes.addPath(
            stripeWithOrigin(QPointF(2 * i * m_stripeWidth + m_progressOffset, 1.0), stripeBounds));
    painter.setClipPath(roundedRect(stripeBounds, getAdjustedRadius(h)), Qt::ReplaceClip);
    painter.fillPath(stripes,
                     upwardGradient(stripes.boundingRect(), m_lighterStripeColor, m_darkerStripeColor));
}

QPainterPath ZUNOProgressIndicator::stripeWithOrigin(const QPointF &origin, const QRectF &bounds) const
{
    const double h = getAdjustedHeight(bounds.height());
    QPainterPath stripe(origin);
    stripe.lineTo(origin.x() + m_stripeWidth, origin.y());
    stripe.lineTo(origin.x() + m_stripeWidth - kStripeLean, origin.y() + h);
    stripe.lineTo(origin.x() - kStripeLean, origin.y() + h);
    stripe.closeSubpath();
    return stripe;
}

void ZUNOProgressIndicator::drawShadowInBounds(QPainter &painter, const QRectF &bounds)
{
    painter.setPen(QPen(m_shadowColor, 1.0));
    painter.drawLine(QPointF(0, 2.0), QPointF(bounds.width(), 2.0));
}

} // namespace zuno::core
