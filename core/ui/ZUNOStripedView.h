#pragma once
// A container whose subviews are rows striped alternately white and shade (grey 0.9 by
// default), from the top row down. A row that is not a ZUNOColorView is wrapped in one when
// the stripes are injected; the wrapper takes the row's place and frame.

#include "core/ui/ZUNOView.h"

#include <QColor>

namespace zuno::core {

class ZUNOStripedView : public ZUNOView {
    Q_OBJECT
    Q_PROPERTY(bool contrastBackground READ contrastBackground WRITE setContrastBackground)

public:
    explicit ZUNOStripedView(QWidget *parent = nullptr);

    // Stripes the rows that an interface file put in.
    void awakeFromNib() override;
    // Every subview i (from 0) through injectView(), shaded when i is odd.
    void injectStripedViews();
    // Gives view its stripe colour, wrapping it first when it is not a ZUNOColorView.
    void injectView(QWidget *view, bool shaded);
    // Gives subview i the shade colour when i is odd, white when even.
    void updateColorStripes();
    // The colour that continues the stripes below the last row.
    QColor endColor() const;

    // Fill the space below the rows with endColor() rather than white.
    bool contrastBackground() const { return m_contrastBackground; }
    void setContrastBackground(bool contrast);
    QColor whiteColor() const { return m_whiteColor; }
    void setWhiteColor(const QColor &color);
    QColor shadeColor() const { return m_shadeColor; }
    void setShadeColor(const QColor &color);

protected:
    void drawRect(QPainter &painter, const QRect &dirtyRect) override;

private:
    QColor stripeColor(qsizetype row) const;

    bool m_contrastBackground = false;
    QColor m_whiteColor = Qt::white;
    QColor m_shadeColor = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
};

} // namespace zuno::core
