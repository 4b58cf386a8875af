#pragma once
// A progress bar with a look of its own: a flat grey track with a faint highlight on its top
// edge, a grey gradient for the filled part and, while indeterminate, diagonal stripes that
// move 2 points per redraw. startAnimation() starts a redraw timer (30 a second) that runs
// until the indicator is destroyed; stopAnimation() does not stop it. While indeterminate
// the value is set to the maximum at each redraw, so the bar is full from the second one.
//
// With standardLook set (the catalog application's choice) the bar draws as Qt's standard
// progress bar (busy while indeterminate) with the same redraw timer.
//
// Values are doubles; the fraction shown is value / (maxValue - minValue), 0 for a value of
// 0. The geometry of the custom look is counted from the bottom-left corner. Main thread.

#include <QColor>
#include <QPainterPath>
#include <QProgressBar>

class QTimer;

namespace zuno::core {

class ZUNOProgressIndicator : public QProgressBar {
    Q_OBJECT
    Q_PROPERTY(bool indeterminate READ isIndeterminate WRITE setIndeterminate)
    Q_PROPERTY(bool standardLook READ standardLook WRITE setStandardLook)
    Q_PROPERTY(double doubleValue READ doubleValue WRITE setDoubleValue)

public:
    explicit ZUNOProgressIndicator(QWidget *parent = nullptr);

    double doubleValue() const { return m_doubleValue; }
    void setDoubleValue(double value);
    void incrementBy(double delta);
    double minValue() const { return m_minValue; }
    void setMinValue(double value);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value);
    bool isIndeterminate() const { return m_indeterminate; }
    void setIndeterminate(bool indeterminate);
    bool standardLook() const { return m_standardLook; }
    void setStandardLook(bool standardLook);

    // Starts the redraw timer unless it runs already.
    void startAnimation();
    // Leaves the redraw timer running.
    void stopAnimation() {}
    // One tick of the redraw timer: asks for a redraw.
    void activateAnimation();
    // The redraw timer; none before the first startAnimation().
    const QTimer *animator() const { return m_animator; }

    // Margin between the track and the filled part, on every side.
    double inset() const { return m_inset; }
    void setInset(double inset) { m_inset = inset; }
    // Width of one stripe; stripes repeat every 2 x stripeWidth.
    double stripeWidth() const { return m_stripeWidth; }
    void setStripeWidth(double width) { m_stripeWidth = width; }
    // Drawn height = heightRatio x the height available; corner radius = radiusRatio x that.
    double heightRatio() const { return m_heightRatio; }
    void setHeightRatio(double ratio) { m_heightRatio = ratio; }
    double radiusRatio() const { return m_radiusRatio; }
    void setRadiusRatio(double ratio) { m_radiusRatio = ratio; }
    QColor barColor() const { return m_barColor; }
    void setBarColor(const QColor &color) { m_barColor = color; }
    QColor lighterProgressColor() const { return m_lighterProgressColor; }
    void setLighterProgressColor(const QColor &color) { m_lighterProgressColor = color; }
    QColor darkerProgressColor() const { return m_darkerProgressColor; }
    void setDarkerProgressColor(const QColor &color) { m_darkerProgressColor = color; }
    QColor lighterStripeColor() const { return m_lighterStripeColor; }
    void setLighterStripeColor(const QColor &color) { m_lighterStripeColor = color; }
    QColor darkerStripeColor() const { return m_darkerStripeColor; }
    void setDarkerStripeColor(const QColor &color) { m_darkerStripeColor = color; }
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor &color) { m_shadowColor = color; }
    // Horizontal phase of the stripes.
    double progressOffset() const { return m_progressOffset; }
    void setProgressOffset(double offset) { m_progressOffset = offset; }

    double getAdjustedHeight(double height) const { return m_heightRatio * height; }
    double getAdjustedRadius(double height) const { return m_radiusRatio * height; }

protected:
    void paintEvent(QPaintEvent *event) override;

    // The steps of the custom look, each on a painter whose origin is the bottom-left corner.
    virtual void drawBezel(QPainter &painter);
    virtual void drawProgressWithBounds(QPainter &painter, const QRectF &bounds);
    virtual void drawStripesInBounds(QPainter &painter, const QRectF &bounds);
    // One stripe: a parallelogram leaning 8 to the left over its height.
    QPainterPath stripeWithOrigin(const QPointF &origin, const QRectF &bounds) const;
    // A line in shadowColor 2 above the bottom; the custom look itself does not draw it.
    virtual void drawShadowInBounds(QPainter &painter, const QRectF &bounds);

private:
    void drawCustomLook(QPainter &painter);
    void advanceStripePhase();
    double fraction() const;
    // Keeps Qt's integer range and value in step, for the standard look.
    void syncStandardBar();
    void valuesChanged();

    double m_doubleValue = 0.0;
    double m_minValue = 0.0;
    double m_maxValue = 100.0;
    bool m_indeterminate = false;
    bool m_standardLook = false;
    double m_inset = 0.0;
    double m_stripeWidth = 10.0;
    double m_heightRatio = 1.0;
    double m_radiusRatio = 1.0;
    QColor m_barColor = QColor(140, 140, 140);
    QColor m_lighterProgressColor = QColor(160, 160, 160);
    QColor m_darkerProgressColor = QColor(30, 30, 30);
    QColor m_lighterStripeColor = QColor(180, 180, 200);
    QColor m_darkerStripeColor = QColor(180, 180, 200);
    QColor m_shadowColor = QColor(223, 238, 181);
    double m_progressOffset = 0.0;
    QTimer *m_animator = nullptr;
};

} // namespace zuno::core
